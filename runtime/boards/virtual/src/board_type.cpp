// Built once per virtual board library, with KOVA_VIRTUAL_BOARD_TYPE set to
// the runtime board type it stands for.

#include "board_type.h"

#include "kova/board_types.h"

namespace kova::virtual_boards {

namespace {

// The board programs a virtual board runs are of its type's family.
board_programs::BoardFamily FamilyOf(std::uint32_t type) {
  return FindBoardType(type)->family == BoardFamily::kQB3340 ? board_programs::BoardFamily::kQB3340
                                                             : board_programs::BoardFamily::kQB5590;
}

}  // namespace

const BoardType kBoardType{KOVA_VIRTUAL_BOARD_TYPE, FamilyOf(KOVA_VIRTUAL_BOARD_TYPE)};

}  // namespace kova::virtual_boards
