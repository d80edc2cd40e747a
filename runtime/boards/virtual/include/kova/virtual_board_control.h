#pragma once

// Test control of the virtual boards: every virtual board library exports
// VB_GetControl beside its PL_* functions. Only tests use it; they open the
// library with dlopen themselves and keep their own handle, so the library
// and its boards outlive the runtime's handle.

#include <stdint.h>

extern "C" {

// Results of the virtual boards' PL_* functions besides 0 (success).
enum VirtualBoardResult : int32_t {
  VB_RESULT_OK = 0,
  // A bad handle or argument, no such board, memory outside the core's reach.
  VB_RESULT_FAILURE = 1,
  // The program running on the core did not answer.
  VB_RESULT_SYNC_ERROR = 2,
  // The image is not a program of this board, or not for this core.
  VB_RESULT_PROGRAM_REFUSED = 3,
  // The board is open already, or the core still runs a program.
  VB_RESULT_BUSY = 4,
};

// The PL_* function a failure rule or a logged call is about.
enum VirtualBoardFunction : uint32_t {
  VB_PL_GetBoardCount = 1,
  VB_PL_GetStmCount,
  VB_PL_GetBoardDesc,
  VB_PL_GetBoardDescEx,
  VB_PL_ResetBoard,
  VB_PL_LoadInitCode,
  VB_PL_CloseBoardDesc,
  VB_PL_GetAccess,
  VB_PL_CloseAccess,
  VB_PL_LoadProgram,
  VB_PL_ReadMemBlock,
  VB_PL_WriteMemBlock,
  VB_PL_GetStatus,
  VB_PL_SetTimeout,
  VB_PL_Sync,
  VB_PL_SyncArray,
};

// In a failure rule: matches every value. In the call log: the call had no
// such argument (or named no open board).
#define VB_ANY 0xFFFFFFFEu
// The core number of a QB5590-family cluster's control processor.
#define VB_CONTROL_PROCESSOR 0xFFFFFFFFu
// Calls the log keeps; older ones are dropped.
#define VB_CALL_LOG_CAPACITY 4096u

// Makes matching calls answer `result` and do nothing else. A call matches
// when its function is `function` and each of board, cluster, core and
// address is VB_ANY or equal to the call's (address: the first address of
// a memory transfer, the value a Sync or SyncArray sends; board: the index
// the call opens or its board's).
struct VirtualBoardFailure {
  uint32_t function;  // VirtualBoardFunction
  uint32_t board;
  uint32_t cluster;
  uint32_t core;
  uint32_t address;
  int32_t result;
  uint32_t times;  // the next `times` matching calls fail; 0: every one until cleared
};

struct VirtualBoardCall {
  uint64_t sequence;  // counts the library's calls, from 1
  uint32_t function;  // VirtualBoardFunction
  uint32_t board;
  uint32_t cluster;
  uint32_t core;
  uint32_t address;
  uint32_t length;  // words of a memory transfer, bytes of a program
  int32_t result;
};

struct VirtualBoardControl {
  // Sets how many boards the library finds and their serial numbers (null:
  // the default numbers). Refused (VB_RESULT_BUSY) while a board is open.
  int32_t (*SetBoards)(uint32_t count, const uint32_t* serial_numbers);
  int32_t (*InjectFailure)(const VirtualBoardFailure* failure);
  void (*ClearFailures)(void);
  // Copies the latest calls, at most `capacity`, oldest first; returns how
  // many it copied.
  uint32_t (*ReadCallLog)(VirtualBoardCall* calls, uint32_t capacity);
  void (*ClearCallLog)(void);
  // Board memory as PL_ReadMemBlock and PL_WriteMemBlock reach it through
  // an access to that core, without a handle, a log entry or an injected
  // failure. A poke wakes the board's threads as a write does.
  int32_t (*PeekMemory)(uint32_t board, uint32_t cluster, uint32_t core, uint32_t address,
                        uint32_t* words, uint32_t count);
  int32_t (*PokeMemory)(uint32_t board, uint32_t cluster, uint32_t core, uint32_t address,
                        const uint32_t* words, uint32_t count);
  // Board descriptors and core accesses open now, over all boards.
  void (*CountOpenHandles)(uint32_t* descriptors, uint32_t* accesses);
};

// The exported entry: VB_GetControl().
#define VB_CONTROL_ENTRY "VB_GetControl"
typedef const VirtualBoardControl* VirtualBoardControlEntry(void);

}  // extern "C"
