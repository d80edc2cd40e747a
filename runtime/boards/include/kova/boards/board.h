#pragma once

// One QB3340-family board reached through its access library: the
// descriptor of the opened board, an access to each of its two cores, the
// boards' serial numbers, program loading and the memory and
// synchronisation calls. Every operation but binding answers a
// KOVA_QB3340_RESULT: a library result through CheckBoardLibraryResult, and
// KOVA_QB3340_NO_LOAD_LIBRARY while no library is bound.

#include <chrono>
#include <cstdint>
#include <vector>

#include "kova/boards/board_library.h"
#include "kova/runtime/result_codes.h"

namespace kova {

class Board {
 public:
  // How long a blink waits for core 1 to report that its program runs.
  static constexpr std::chrono::seconds kBlinkWait{30};
  // The board's status word once the blink program runs.
  static constexpr std::uint32_t kBlinkRunning = 2;

  Board() = default;
  virtual ~Board() { Close(); }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Loads the library and binds its functions; false, holding nothing, when
  // it or a function it needs is missing.
  bool BindLibrary(const char* vendor_name);
  bool HasLibrary() const { return library_.module.IsLoaded(); }
  // Closes the board and frees the library; no library call follows.
  void FreeLibrary() noexcept;

  // Counts the boards; with PL_GetStmCount also keeps their serial numbers,
  // by which PL_GetBoardDescEx opens them.
  KOVA_QB3340_RESULT GetBoardCount(std::uint32_t* count);
  // Closes what is open and opens board `index`: KOVA_QB3340_NO_BOARD when
  // there are not that many boards.
  KOVA_QB3340_RESULT Open(std::uint32_t index);
  // Loads the programs given (data null for none) on cores 0 and 1 of the
  // opened board. With `blink`, waits for core 1 to report kBlinkRunning and
  // gives up after `blink_wait` with KOVA_QB3340_BOARD_SYNC_ERROR.
  KOVA_QB3340_RESULT LoadPrograms(std::uint32_t index, std::uint32_t timeout,
                                  const void* core0_image, std::uint64_t core0_bytes,
                                  const void* core1_image, std::uint64_t core1_bytes, bool blink);
  // Closes both cores' accesses and the descriptor where they are open.
  void Close() noexcept;

  // Core 0 for core 0, core 1 for any other number. Addresses count words.
  KOVA_QB3340_RESULT ReadMemBlock(std::uint32_t core, std::uint32_t* buffer, std::uint32_t address,
                                  std::uint32_t words);
  KOVA_QB3340_RESULT WriteMemBlock(std::uint32_t core, const std::uint32_t* buffer,
                                   std::uint32_t address, std::uint32_t words);
  KOVA_QB3340_RESULT Sync(std::uint32_t core, std::uint32_t value, std::uint32_t* returned);
  KOVA_QB3340_RESULT SyncArray(std::uint32_t core, std::uint32_t value, std::uint32_t address,
                               std::uint32_t length, std::uint32_t* value_back,
                               std::uint32_t* address_back, std::uint32_t* length_back);

  const std::vector<std::uint32_t>& serial_numbers() const { return serial_numbers_; }
  std::uint32_t index() const { return index_; }

  // Tests shorten the blink wait; nothing else changes it.
  std::chrono::steady_clock::duration blink_wait = kBlinkWait;

 private:
  // Runs `call` (which may throw a KOVA_QB3340_RESULT) and answers its code;
  // KOVA_QB3340_NO_LOAD_LIBRARY without a library.
  template <typename Call>
  KOVA_QB3340_RESULT Answer(Call&& call);
  pl::AccessHandle AccessOf(std::uint32_t core) const;
  void CloseAccess(std::uint32_t core) noexcept;
  void WaitUntilBlinking();

  BoardLibrary library_;
  std::vector<std::uint32_t> serial_numbers_;
  pl::BoardHandle board_ = nullptr;
  pl::AccessHandle access_[2] = {};
  std::uint32_t index_ = 0;
};

}  // namespace kova
