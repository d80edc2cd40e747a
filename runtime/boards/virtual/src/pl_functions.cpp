// The board access library's functions, the same for every board type but
// PL_GetAccess, whose core argument differs between the families (see
// pl_get_access_*.cpp). Each passes its call on and nothing else.

#include "kova/boards/board_access_library.h"
#include "kova/export.h"
#include "virtual_board_library.h"

namespace {

using kova::virtual_boards::VirtualBoardLibrary;
namespace pl = kova::pl;

}  // namespace

// Forwards the arguments unchanged to the library member that Pass gets as a template argument.
// Every export below has this shape.
KOVA_API std::int32_t PL_GetBoardCount(std::uint32_t* count) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetBoardCount>(count);
}

KOVA_API std::int32_t PL_GetStmCount(std::uint32_t* count, std::uint32_t* serial_numbers,
                                     std::uint32_t capacity) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetStmCount>(count, serial_numbers,
                                                                      capacity);
}

// In the call log and in failure rules, this call's board is the index it opens.
KOVA_API std::int32_t PL_GetBoardDesc(std::uint32_t index, pl::BoardHandle* board) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetBoardDesc>(index, board);
}

KOVA_API std::int32_t PL_GetBoardDescEx(const pl::BoardSelector* selector, pl::BoardHandle* board) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetBoardDescEx>(selector, board);
}

KOVA_API std::int32_t PL_ResetBoard(pl::BoardHandle board) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::ResetBoard>(board);
}

KOVA_API std::int32_t PL_LoadInitCode(pl::BoardHandle board) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::LoadInitCode>(board);
}

KOVA_API std::int32_t PL_CloseBoardDesc(pl::BoardHandle board) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::CloseBoardDesc>(board);
}

KOVA_API std::int32_t PL_CloseAccess(pl::AccessHandle access) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::CloseAccess>(access);
}

// `bytes` is the logged length in bytes of the image, unlike memory transfers, whose length is
// counted in words.
KOVA_API std::int32_t PL_LoadProgram(pl::AccessHandle access, const void* image,
                                     std::uint32_t bytes) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::LoadProgram>(access, image, bytes);
}

// `words` counts 32-bit words. The log records `address` as the transfer's first address, and that
// is the value a failure rule's address is compared with.
KOVA_API std::int32_t PL_ReadMemBlock(pl::AccessHandle access, std::uint32_t* buffer,
                                      std::uint32_t address, std::uint32_t words) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::ReadMemBlock>(access, buffer, address,
                                                                       words);
}

KOVA_API std::int32_t PL_WriteMemBlock(pl::AccessHandle access, const std::uint32_t* buffer,
                                       std::uint32_t address, std::uint32_t words) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::WriteMemBlock>(access, buffer, address,
                                                                        words);
}

KOVA_API std::int32_t PL_GetStatus(pl::AccessHandle access, std::uint32_t* status) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetStatus>(access, status);
}

// Names no board or access, so its log entry carries VB_ANY in those fields.
KOVA_API std::int32_t PL_SetTimeout(std::uint32_t timeout) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::SetTimeout>(timeout);
}

// For a Sync, the logged and matched address is `value`. A test can therefore fail a single step,
// such as QB3340's Sync 1, which stops the engine.
KOVA_API std::int32_t PL_Sync(pl::AccessHandle access, std::uint32_t value,
                              std::uint32_t* returned) {
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::Sync>(access, value, returned);
}

KOVA_API std::int32_t PL_SyncArray(pl::AccessHandle access, std::uint32_t value,
                                   std::uint32_t address, std::uint32_t length,
                                   std::uint32_t* value_back, std::uint32_t* address_back,
                                   std::uint32_t* length_back) {
  // The same holds for SyncArray: rules match `value`, not the `address` argument. On QB3340 this
  // lets a test fail one handshake step, such as 2.
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::SyncArray>(
      access, value, address, length, value_back, address_back, length_back);
}
