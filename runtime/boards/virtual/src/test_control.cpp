// The test-control entry: one table of functions, so a test binds a single
// name beside the PL_* functions.

#include "kova/export.h"
#include "kova/virtual_board_control.h"
#include "virtual_board_library.h"

namespace {

using kova::virtual_boards::VirtualBoardLibrary;

VirtualBoardLibrary& Library() { return VirtualBoardLibrary::Instance(); }

// Test control reserves memory too; its failure is a result, not an exception.
template <typename Call>
std::int32_t Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return VB_RESULT_FAILURE;
  }
}

const VirtualBoardControl kControl = {
    [](std::uint32_t count, const std::uint32_t* serial_numbers) {
      return Guarded([&] { return Library().SetBoards(count, serial_numbers); });
    },
    [](const VirtualBoardFailure* failure) { return Guarded([&] { return Library().InjectFailure(failure); }); },
    [] { Library().ClearFailures(); },
    [](VirtualBoardCall* calls, std::uint32_t capacity) { return Library().ReadCallLog(calls, capacity); },
    [] { Library().ClearCallLog(); },
    [](std::uint32_t board, std::uint32_t cluster, std::uint32_t core, std::uint32_t address, std::uint32_t* words,
       std::uint32_t count) {
      return Guarded([&] { return Library().PeekMemory(board, {cluster, core}, address, words, count); });
    },
    [](std::uint32_t board, std::uint32_t cluster, std::uint32_t core, std::uint32_t address,
       const std::uint32_t* words,
       std::uint32_t count) {
      return Guarded([&] { return Library().PokeMemory(board, {cluster, core}, address, words, count); });
    },
    [](std::uint32_t* descriptors, std::uint32_t* accesses) { Library().CountOpenHandles(descriptors, accesses); },
};

}  // namespace

KOVA_API const VirtualBoardControl* VB_GetControl() { return &kControl; }
