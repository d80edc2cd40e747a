#pragma once

// One virtual board of either family, as the library's PL_* functions reach
// it: memory through a processor, programs, status and the words a program
// exchanges with the host.

#include <cstdint>
#include <memory>

#include "kova/board_program_image.h"
#include "kova/virtual_board_control.h"

namespace kova::virtual_boards {

// A processor of a board: on a QB5590-family board a vector core 0..3 of a
// cluster or the cluster's control processor; a QB3340-family board has no
// cluster, and its cores 0 and 1 count as cluster 0's.
struct CoreAddress {
  std::uint32_t cluster;
  std::uint32_t core;  // 0..3, or board_programs::kControlProcessor
};

// What PL_GetStatus reports of a processor.
enum class ProgramState : std::uint32_t { kNone = 0, kRunning = 1, kEnded = 2 };

class VirtualBoard {
 public:
  virtual ~VirtualBoard() = default;

  virtual bool HasProcessor(CoreAddress core) const = 0;
  // Words at `address` of what the processor reaches; false, with nothing
  // moved, outside that.
  virtual bool Read(CoreAddress core, std::uint32_t address, std::uint32_t* words,
                    std::uint32_t count) const = 0;
  virtual bool Write(CoreAddress core, std::uint32_t address, const std::uint32_t* words,
                     std::uint32_t count) = 0;
  // Starts `program` on the processor; answers a VirtualBoardResult.
  virtual std::int32_t LoadProgram(CoreAddress core,
                                   const board_programs::BoardProgram& program) = 0;
  virtual ProgramState State(CoreAddress core) const = 0;
  // Hands the program on the processor a word (and an address and a
  // length) and answers with its reply; a board whose programs take no
  // words this way answers VB_RESULT_SYNC_ERROR.
  virtual std::int32_t Sync(CoreAddress, std::uint32_t, std::uint32_t*) {
    return VB_RESULT_SYNC_ERROR;
  }
  virtual std::int32_t SyncArray(CoreAddress, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t*, std::uint32_t*, std::uint32_t*) {
    return VB_RESULT_SYNC_ERROR;
  }
  // Ends every program of the board; memory stays as it is.
  virtual void StopPrograms() = 0;
};

// A board of the family; throws std::bad_alloc when its memory cannot be
// reserved.
std::shared_ptr<VirtualBoard> MakeVirtualBoard(board_programs::BoardFamily family);

}  // namespace kova::virtual_boards
