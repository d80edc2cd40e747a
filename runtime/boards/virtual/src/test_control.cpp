// The test-control entry: one table of functions, so a test binds a single
// name beside the PL_* functions.

#include "kova/export.h"
#include "kova/virtual_board_control.h"
#include "virtual_board_library.h"

namespace {

using kova::virtual_boards::CoreAddress;
using kova::virtual_boards::VirtualBoardLibrary;

// Test control reserves memory too; its failure is a result, not an exception.
template <auto Member, typename... Args>
std::int32_t Guarded(Args... args) {
  // Any exception from the library call, such as a board whose memory cannot be reserved when it
  // is first made, comes back as VB_RESULT_FAILURE and never leaves the table's functions.
  try {
    return VirtualBoardLibrary::Pass<Member>(args...);
  } catch (...) {
    return VB_RESULT_FAILURE;
  }
}

// Each entry is a lambda with no captures, listed in the order of VirtualBoardControl's members.
const VirtualBoardControl kControl = {
    [](std::uint32_t count, const std::uint32_t* serial_numbers) {
      return Guarded<&VirtualBoardLibrary::SetBoards>(count, serial_numbers);
    },
    [](const VirtualBoardFailure* failure) {
      return Guarded<&VirtualBoardLibrary::InjectFailure>(failure);
    },
    [] {
      // The 0 the body returns is dropped, since this entry answers nothing.
      VirtualBoardLibrary::Serve([](VirtualBoardLibrary& library) {
        library.ClearFailures();
        return 0;
      });
    },
    [](VirtualBoardCall* calls, std::uint32_t capacity) {
      // Answers how many records were copied, at most `capacity`; a null array copies none.
      return VirtualBoardLibrary::Serve(
          [&](VirtualBoardLibrary& library) { return library.ReadCallLog(calls, capacity); }, 0u);
    },
    [] {
      VirtualBoardLibrary::Serve([](VirtualBoardLibrary& library) {
        library.ClearCallLog();
        return 0;
      });
    },
    [](std::uint32_t board, std::uint32_t cluster, std::uint32_t core, std::uint32_t address,
       std::uint32_t* words, std::uint32_t count) {
      // Cluster and core are passed straight through; an unknown board index, or a processor the
      // board does not have, answers VB_RESULT_FAILURE.
      return Guarded<&VirtualBoardLibrary::PeekMemory>(board, CoreAddress{cluster, core}, address,
                                                       words, count);
    },
    [](std::uint32_t board, std::uint32_t cluster, std::uint32_t core, std::uint32_t address,
       const std::uint32_t* words, std::uint32_t count) {
      return Guarded<&VirtualBoardLibrary::PokeMemory>(board, CoreAddress{cluster, core}, address,
                                                       words, count);
    },
    [](std::uint32_t* descriptors, std::uint32_t* accesses) {
      VirtualBoardLibrary::Serve([&](VirtualBoardLibrary& library) {
        library.CountOpenHandles(descriptors, accesses);
        return 0;
      });
    },
};

}  // namespace

// Every call returns the address of the same static table.
KOVA_API const VirtualBoardControl* VB_GetControl() { return &kControl; }
