/*
 * Makes a board of the given family: a QB3340 board for that family, and a QB5590 board for every
 * other value.
 */
#include "virtual_board.h"

#include "qb3340_board.h"
#include "qb5590_board.h"

namespace kova::virtual_boards {

std::shared_ptr<VirtualBoard> MakeVirtualBoard(board_programs::BoardFamily family) {
  if (family == board_programs::BoardFamily::kQB3340) return std::make_shared<QB3340Board>();
  return std::make_shared<QB5590Board>();
}

}  // namespace kova::virtual_boards
