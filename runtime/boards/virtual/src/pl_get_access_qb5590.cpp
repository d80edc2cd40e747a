// PL_GetAccess of the QB5590 family: the processor is chosen by cluster and
// core, the control processor being core VB_CONTROL_PROCESSOR.

#include "kova/boards/board_access_library.h"
#include "kova/export.h"
#include "virtual_board_library.h"

KOVA_API std::int32_t PL_GetAccess(kova::pl::BoardHandle board, const kova::pl::CoreSelector* core,
                                   kova::pl::AccessHandle* access) {
  // An impossible processor: refused by the board like any other.
  const kova::virtual_boards::CoreAddress processor =
      core != nullptr ? kova::virtual_boards::CoreAddress{core->cluster, core->core}
                      : kova::virtual_boards::CoreAddress{VB_ANY, VB_ANY};
  using kova::virtual_boards::VirtualBoardLibrary;
  return VirtualBoardLibrary::Pass<&VirtualBoardLibrary::GetAccess>(board, processor, access);
}
