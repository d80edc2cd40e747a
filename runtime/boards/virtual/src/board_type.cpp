// Built once per virtual board library, with KOVA_VIRTUAL_BOARD_TYPE set to
// the runtime board type it stands for.

#include "board_type.h"

namespace kova::virtual_boards {

namespace {

constexpr board_programs::BoardFamily FamilyOf(std::uint32_t type) {
  return type == 1 || type == 3 ? board_programs::BoardFamily::kQB3340 : board_programs::BoardFamily::kQB5590;
}

}  // namespace

const BoardType kBoardType{KOVA_VIRTUAL_BOARD_TYPE, FamilyOf(KOVA_VIRTUAL_BOARD_TYPE)};

}  // namespace kova::virtual_boards
