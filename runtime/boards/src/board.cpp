/*
 * Drives a QB3340-family board through its bound access library: counting boards, opening one by
 * index, loading programs on cores 0 and 1, and then reading and writing their memory and syncing
 * with them. Each operation runs inside Answer, which turns a result code thrown inside it into
 * the code returned. The calls need an order: bind the library, Open the board, LoadPrograms, then
 * the memory and Sync calls. These last calls need an open access for their core.
 */
#include "kova/boards/board.h"

#include <array>

#include "paced_poll.h"

namespace kova {
namespace {

// The program on core 0 finds its start-up record cleared here.
constexpr std::uint32_t kCore0StartRecord = 0xA8000;
constexpr std::uint32_t kCore0StartRecordWords = 20;

}  // namespace

// Without a bound library nothing is called and NO_LOAD_LIBRARY is returned. A thrown
// KOVA_QB3340_RESULT becomes the return value, while exceptions of any other type pass through.
template <typename Call>
KOVA_QB3340_RESULT Board::Answer(Call&& call) {
  if (!HasLibrary()) return KOVA_QB3340_NO_LOAD_LIBRARY;
  try {
    call();
    return KOVA_QB3340_OK;
  } catch (KOVA_QB3340_RESULT result) {
    return result;
  }
}

bool Board::BindLibrary(const char* vendor_name) {
  // Handles of an earlier library are closed through its own functions before it is unloaded.
  FreeLibrary();
  return library_.Bind(vendor_name);
}

void Board::FreeLibrary() noexcept {
  // Close calls into the library, so it must come before the module is freed.
  Close();
  library_.module.Free();
  library_.functions = {};
  serial_numbers_.clear();
}

KOVA_QB3340_RESULT Board::GetBoardCount(std::uint32_t* count) {
  if (count == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return Answer([&] {
    const QB3340BoardFunctions& pl = library_.functions;
    if (pl.PL_GetStmCount == nullptr) {
      CheckBoardLibraryResult(pl.PL_GetBoardCount(count));
      return;
    }
    // The first call only counts; the buffer is sized to that count, then filled. For example, 3
    // boards give 3 slots. If the second call answers another count, *count holds that answer
    // while the buffer keeps the first size.
    serial_numbers_.clear();
    CheckBoardLibraryResult(pl.PL_GetStmCount(count, nullptr, 0));
    serial_numbers_.resize(*count, 0);
    CheckBoardLibraryResult(pl.PL_GetStmCount(count, serial_numbers_.data(),
                                              static_cast<std::uint32_t>(serial_numbers_.size())));
  });
}

// Counting first also refreshes serial_numbers_. An index at or above the count is refused; for
// example, with 2 boards, index 2 gives NO_BOARD.
KOVA_QB3340_RESULT Board::Open(std::uint32_t index) {
  if (!HasLibrary()) return KOVA_QB3340_NO_LOAD_LIBRARY;
  Close();
  index_ = index;
  std::uint32_t count = 0;
  if (const KOVA_QB3340_RESULT counted = GetBoardCount(&count); counted != KOVA_QB3340_OK) {
    return counted;
  }
  if (index >= count) return KOVA_QB3340_NO_BOARD;
  return Answer([&] {
    const QB3340BoardFunctions& pl = library_.functions;
    // A non-null PL_GetBoardDesc means PL_GetBoardDescEx was missing, since it is bound only as
    // the fallback.
    if (pl.PL_GetBoardDesc != nullptr) {
      CheckBoardLibraryResult(pl.PL_GetBoardDesc(index, &board_));
    } else if (index < serial_numbers_.size()) {
      const pl::BoardSelector selector{pl::kSelectBySerialNumber, 0, 0, serial_numbers_[index], 0};
      CheckBoardLibraryResult(pl.PL_GetBoardDescEx(&selector, &board_));
    } else {
      // Without serial numbers such a library has no way to name the board.
      CheckBoardLibraryResult(1);
    }
  });
}

KOVA_QB3340_RESULT Board::LoadPrograms(std::uint32_t index, std::uint32_t timeout,
                                       const void* core0_image, std::uint64_t core0_bytes,
                                       const void* core1_image, std::uint64_t core1_bytes,
                                       bool blink) {
  return Answer([&] {
    const QB3340BoardFunctions& pl = library_.functions;
    // Its result is not checked.
    pl.PL_SetTimeout(timeout);  // a library that keeps its own time-out still works
    index_ = index;
    if (core0_image != nullptr) {
      // An access left from an earlier load is closed before a new one replaces it.
      CloseAccess(0);
      CheckBoardLibraryResult(pl.PL_GetAccess(board_, 0, &access_[0]));
      const std::array<std::uint32_t, kCore0StartRecordWords> zeros{};
      // The clearing write's result is ignored; it goes before PL_LoadProgram, which starts the
      // program.
      pl.PL_WriteMemBlock(access_[0], zeros.data(), kCore0StartRecord, kCore0StartRecordWords);
      CheckBoardLibraryResult(
          pl.PL_LoadProgram(access_[0], core0_image, static_cast<std::uint32_t>(core0_bytes)));
    }
    // Loading core 0 alone ends here, with no blink wait even when blink is set.
    if (core1_image == nullptr) return;
    CloseAccess(1);
    CheckBoardLibraryResult(pl.PL_GetAccess(board_, 1, &access_[1]));
    CheckBoardLibraryResult(
        pl.PL_LoadProgram(access_[1], core1_image, static_cast<std::uint32_t>(core1_bytes)));
    if (blink) WaitUntilBlinking();
  });
}

// Paced polls: a board that never starts blinking costs the host no core
// and, after blink_wait, no more time.
void Board::WaitUntilBlinking() {
  // PollUntil gives false once blink_wait passes without the status reaching kBlinkRunning.
  const bool blinking = PollUntil(
      [&] {
        std::uint32_t status = 0;
        CheckBoardLibraryResult(library_.functions.PL_GetStatus(access_[1], &status));
        return status == kBlinkRunning;
      },
      blink_wait);
  // Answer in LoadPrograms returns this code to the caller.
  if (!blinking) throw KOVA_QB3340_BOARD_SYNC_ERROR;
}

void Board::CloseAccess(std::uint32_t core) noexcept {
  // core indexes access_, so only 0 and 1 are valid here.
  if (access_[core] != nullptr) library_.functions.PL_CloseAccess(access_[core]);
  access_[core] = nullptr;
}

void Board::Close() noexcept {
  // Without a library no close function can be called, so the handles are left as they are.
  if (!HasLibrary()) return;
  CloseAccess(0);
  CloseAccess(1);
  if (board_ != nullptr) library_.functions.PL_CloseBoardDesc(board_);
  board_ = nullptr;
}

pl::AccessHandle Board::AccessOf(std::uint32_t core) const {
  // Every core number except 0 means core 1; for example, core 5 reads access_[1].
  pl::AccessHandle access = access_[core == 0 ? 0 : 1];
  // A core without a program has no access to hand the library.
  if (access == nullptr) throw KOVA_QB3340_UNKNOWN_ERROR;
  return access;
}

KOVA_QB3340_RESULT Board::ReadMemBlock(std::uint32_t core, std::uint32_t* buffer,
                                       std::uint32_t address, std::uint32_t words) {
  // An unloaded core throws UNKNOWN_ERROR from AccessOf before the library is called, and Answer
  // returns it; the writes and syncs below take the same route.
  return Answer([&] {
    CheckBoardLibraryResult(
        library_.functions.PL_ReadMemBlock(AccessOf(core), buffer, address, words));
  });
}

KOVA_QB3340_RESULT Board::WriteMemBlock(std::uint32_t core, const std::uint32_t* buffer,
                                        std::uint32_t address, std::uint32_t words) {
  return Answer([&] {
    CheckBoardLibraryResult(
        library_.functions.PL_WriteMemBlock(AccessOf(core), buffer, address, words));
  });
}

KOVA_QB3340_RESULT Board::Sync(std::uint32_t core, std::uint32_t value, std::uint32_t* returned) {
  return Answer([&] {
    CheckBoardLibraryResult(library_.functions.PL_Sync(AccessOf(core), value, returned));
  });
}

KOVA_QB3340_RESULT Board::SyncArray(std::uint32_t core, std::uint32_t value, std::uint32_t address,
                                    std::uint32_t length, std::uint32_t* value_back,
                                    std::uint32_t* address_back, std::uint32_t* length_back) {
  return Answer([&] {
    CheckBoardLibraryResult(library_.functions.PL_SyncArray(AccessOf(core), value, address, length,
                                                            value_back, address_back, length_back));
  });
}

}  // namespace kova
