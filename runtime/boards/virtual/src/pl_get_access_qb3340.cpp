// PL_GetAccess of the QB3340 family: the core is a number, 0 or 1. These
// boards have no cluster; their cores count as cluster 0's.

#include "kova/boards/board_access_library.h"
#include "kova/export.h"
#include "virtual_board_library.h"

KOVA_API std::int32_t PL_GetAccess(kova::pl::BoardHandle board, std::uint32_t core,
                                   kova::pl::AccessHandle* access) {
  using kova::virtual_boards::VirtualBoardLibrary;
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetAccess>(
      board, kova::virtual_boards::CoreAddress{0, core}, access);
}
