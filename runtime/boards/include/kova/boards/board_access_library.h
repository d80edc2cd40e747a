#pragma once

// The functions of a board access library, which each board type brings as
// a library of its own. Every function answers 0 for success; handles are
// opaque. The two board families call some of them differently, noted below.

#include <cstddef>
#include <cstdint>

namespace kova::pl {

using BoardHandle = void*;
using AccessHandle = void*;

// Chooses a board for PL_GetBoardDescEx.
struct BoardSelector {
  std::uint32_t kind;  // kSelectBySerialNumber
  std::uint32_t unused_4;
  std::uint64_t reserved;  // 0
  std::uint32_t serial_number;
  std::uint32_t unused_20;
};
static_assert(sizeof(BoardSelector) == 24);
static_assert(offsetof(BoardSelector, reserved) == 8);
static_assert(offsetof(BoardSelector, serial_number) == 16);
inline constexpr std::uint32_t kSelectBySerialNumber = 2;

// Chooses a processor of a QB5590-family board for PL_GetAccess.
struct CoreSelector {
  std::uint32_t core;  // 0..3 the vector cores, kControlProcessor the cluster's own processor
  std::uint32_t cluster;
};
static_assert(sizeof(CoreSelector) == 8);
inline constexpr std::uint32_t kControlProcessor = 0xFFFFFFFF;

using GetBoardCount = std::int32_t(std::uint32_t* count);
// With (count, null, 0) only counts; then fills up to `capacity` serial numbers.
using GetStmCount = std::int32_t(std::uint32_t* count, std::uint32_t* serial_numbers,
                                 std::uint32_t capacity);
using GetBoardDesc = std::int32_t(std::uint32_t index, BoardHandle* board);
using GetBoardDescEx = std::int32_t(const BoardSelector* selector, BoardHandle* board);
using ResetBoard = std::int32_t(BoardHandle board);
using LoadInitCode = std::int32_t(BoardHandle board);
using CloseBoardDesc = std::int32_t(BoardHandle board);
// QB3340 family: the core is 0 or 1.
using GetCoreAccess = std::int32_t(BoardHandle board, std::uint32_t core, AccessHandle* access);
// QB5590 family.
using GetClusterCoreAccess = std::int32_t(BoardHandle board, const CoreSelector* core,
                                          AccessHandle* access);
using CloseAccess = std::int32_t(AccessHandle access);
// Loads a program for the core and starts it.
using LoadProgram = std::int32_t(AccessHandle access, const void* image, std::uint32_t bytes);
// Addresses count 32-bit words on the QB3340 family and bytes on the QB5590 family.
using ReadMemBlock = std::int32_t(AccessHandle access, std::uint32_t* buffer, std::uint32_t address,
                                  std::uint32_t words);
using WriteMemBlock = std::int32_t(AccessHandle access, const std::uint32_t* buffer,
                                   std::uint32_t address, std::uint32_t words);
using GetStatus = std::int32_t(AccessHandle access, std::uint32_t* status);
using SetTimeout = std::int32_t(std::uint32_t timeout);
// Hands one word to the program running on the core and waits for its answer.
using Sync = std::int32_t(AccessHandle access, std::uint32_t value, std::uint32_t* returned);
using SyncArray = std::int32_t(AccessHandle access, std::uint32_t value, std::uint32_t address,
                               std::uint32_t length, std::uint32_t* value_back,
                               std::uint32_t* address_back, std::uint32_t* length_back);

}  // namespace kova::pl
