#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

#include "board_session.h"

namespace kova::gui {

// Boards of each KOVA_BOARD_TYPE (index 0, the simulator, always has one).
using BoardCounts = std::array<std::uint32_t, 8>;

// The dialog numbers all boards in one sequence: 0 is the simulator, then
// the boards of type 1, of type 2, and so on up to type 7.
std::uint32_t boardIdOf(std::uint32_t boardType, std::uint32_t boardNumber,
                        const BoardCounts& counts);
std::uint32_t boardTypeOfId(std::uint32_t id, const BoardCounts& counts);
std::uint32_t boardNumberOfId(std::uint32_t id, const BoardCounts& counts);

// The boards the runtime finds now; a type whose board library is missing
// counts none.
BoardCounts countBoards();

// Lets the user pick one board (or all boards of its type, in parallel) and
// make a board blink.
class OpenBoardDialog : public QDialog {
 public:
  explicit OpenBoardDialog(BoardCounts counts = countBoards());
  ~OpenBoardDialog() override;

  // Runs the dialog over session's choice. When accepted, stores the new
  // choice (the instances go when it differs from the old one) and returns
  // true: the window must drop its description. A cancelled dialog keeps the
  // choice and returns whether Blink destroyed the instances. A failing Blink ends the dialog
  // and its error is thrown here, the instances gone.
  bool chooseBoard(BoardSession& session);

 private:
  BoardCounts boardCounts;
};

}  // namespace kova::gui
