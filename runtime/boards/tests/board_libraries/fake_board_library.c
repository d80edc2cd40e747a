/* A board access library without a board: every function is there (unless
 * the build leaves it out with OMIT_PL_<name>) and finds nothing. */

#include <stdint.h>

/* Opaque handle; no function here reads or writes through one. */
typedef void* Handle;

#ifndef OMIT_PL_GetBoardCount
/* Succeeds with zero boards, so enumeration finds nothing without reporting an error. */
int32_t PL_GetBoardCount(uint32_t* count) {
  *count = 0;
  return 0;
}
#endif
#ifndef OMIT_PL_GetStmCount
/* Reports no boards and leaves the serials buffer unwritten whatever its capacity. */
int32_t PL_GetStmCount(uint32_t* count, uint32_t* serials, uint32_t capacity) {
  (void)serials;
  (void)capacity;
  *count = 0;
  return 0;
}
#endif
#ifndef OMIT_PL_GetBoardDesc
/* Opening a board fails with 1 and leaves the out-handle unwritten, so no board can be opened by
   index or by selector. */
int32_t PL_GetBoardDesc(uint32_t index, Handle* board) {
  (void)index;
  (void)board;
  return 1;
}
#endif
#ifndef OMIT_PL_GetBoardDescEx
int32_t PL_GetBoardDescEx(const void* selector, Handle* board) {
  (void)selector;
  (void)board;
  return 1;
}
#endif
#ifndef OMIT_PL_ResetBoard
/* Reset and init-code loading both fail with 1. */
int32_t PL_ResetBoard(Handle board) {
  (void)board;
  return 1;
}
#endif
#ifndef OMIT_PL_LoadInitCode
int32_t PL_LoadInitCode(Handle board) {
  (void)board;
  return 1;
}
#endif
#ifndef OMIT_PL_CloseBoardDesc
/* The close functions succeed, so release paths that close handles finish without error. */
int32_t PL_CloseBoardDesc(Handle board) {
  (void)board;
  return 0;
}
#endif
#ifndef OMIT_PL_GetAccess
/* Getting access fails, so none of the functions below taking an access handle can be reached with
   a real one; each returns 1. */
int32_t PL_GetAccess(Handle board, const void* core, Handle* access) {
  (void)board;
  (void)core;
  (void)access;
  return 1;
}
#endif
#ifndef OMIT_PL_CloseAccess
int32_t PL_CloseAccess(Handle access) {
  (void)access;
  return 0;
}
#endif
#ifndef OMIT_PL_LoadProgram
int32_t PL_LoadProgram(Handle access, const void* image, uint32_t bytes) {
  (void)access;
  (void)image;
  (void)bytes;
  return 1;
}
#endif
#ifndef OMIT_PL_ReadMemBlock
int32_t PL_ReadMemBlock(Handle access, uint32_t* buffer, uint32_t address, uint32_t words) {
  (void)access;
  (void)buffer;
  (void)address;
  (void)words;
  return 1;
}
#endif
#ifndef OMIT_PL_WriteMemBlock
int32_t PL_WriteMemBlock(Handle access, const uint32_t* buffer, uint32_t address, uint32_t words) {
  (void)access;
  (void)buffer;
  (void)address;
  (void)words;
  return 1;
}
#endif
#ifndef OMIT_PL_GetStatus
int32_t PL_GetStatus(Handle access, uint32_t* status) {
  (void)access;
  (void)status;
  return 1;
}
#endif
#ifndef OMIT_PL_SetTimeout
/* Setting a timeout succeeds and has no effect. */
int32_t PL_SetTimeout(uint32_t timeout) {
  (void)timeout;
  return 0;
}
#endif
#ifndef OMIT_PL_Sync
/* Both handshakes fail with 1 and write none of their out-parameters. */
int32_t PL_Sync(Handle access, uint32_t value, uint32_t* returned) {
  (void)access;
  (void)value;
  (void)returned;
  return 1;
}
#endif
#ifndef OMIT_PL_SyncArray
int32_t PL_SyncArray(Handle access, uint32_t value, uint32_t address, uint32_t length,
                     uint32_t* value_back, uint32_t* address_back, uint32_t* length_back) {
  (void)access;
  (void)value;
  (void)address;
  (void)length;
  (void)value_back;
  (void)address_back;
  (void)length_back;
  return 1;
}
#endif
