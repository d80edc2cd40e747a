#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "kova/ddr.h"
#include "virtual_board_library_handle.h"

namespace kova::testing {

// The host's side of a QB5590-family board, driven through PL_* only: just
// the steps the virtual boards' own tests need. Failing calls fail the test.
class BoardHost {
 public:
  // Opens, resets and initialises board `index`.
  BoardHost(VirtualBoardLibraryHandle& library, std::uint32_t index = 0);
  // Closes every access, then the descriptor.
  ~BoardHost();
  // Forgets every handle without closing it (the library is gone).
  void Abandon();
  BoardHost(const BoardHost&) = delete;
  BoardHost& operator=(const BoardHost&) = delete;

  // The access to a processor, opened on first use.
  pl::AccessHandle Access(std::uint32_t cluster, std::uint32_t core);
  std::int32_t Load(std::uint32_t cluster, std::uint32_t core, std::string_view program);
  // Starts the vector-core servers, prepares the shared record with `part`
  // (one cluster's part of a compiled model) and starts the cluster program.
  void StartCluster(std::uint32_t cluster, const ddr::ModelHeader& part, std::uint32_t bytes);
  // The host's Sync of the handshake: false when the cluster does not answer
  // within a few seconds.
  bool Handshake(std::uint32_t cluster);
  // Waits until the word at `offset` of the cluster's DDR window holds
  // `value`: false when it does not within a few seconds.
  bool WaitForWord(std::uint32_t cluster, std::uint64_t offset, std::uint32_t value);
  // Words of the cluster's DDR window (byte offsets from its start).
  std::vector<std::uint32_t> ReadWindow(std::uint32_t cluster, std::uint64_t offset,
                                        std::uint32_t words);
  void WriteWindow(std::uint32_t cluster, std::uint64_t offset, const void* data,
                   std::uint32_t words);

  VirtualBoardLibraryHandle& library;
  pl::BoardHandle board = nullptr;

 private:
  std::map<std::pair<std::uint32_t, std::uint32_t>, pl::AccessHandle> accesses_;
};

// The control processor's byte address of a cluster DDR window's offset.
std::uint32_t WindowAddress(std::uint64_t offset);

}  // namespace kova::testing
