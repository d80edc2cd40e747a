/*
 * Lets the user pick a board and whether to run in parallel, and maps boards to a flat list of
 * ids. Id 0 is the simulator, and each board type's boards follow in type order. countBoards asks
 * the runtime for each type's count, and boardIdOf, boardTypeOfId and boardNumberOfId convert
 * between ids and (type, number) using those counts. chooseBoard builds a modal dialog with one
 * radio button per id, a Blink button and a parallel box, and writes the session's choice only
 * when the dialog is accepted.
 */
#include "open_board_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

#include "kova.h"
#include "result_names.h"

namespace kova::gui {
namespace {

constexpr std::uint32_t kLastBoardType = 7;

// Returns the first id of a type: with counts[1] = 2 and counts[2] = 1, type 1 starts at 1, type 2
// at 3 and type 3 at 4.
std::uint32_t idsBefore(std::uint32_t boardType, const BoardCounts& counts) {
  std::uint32_t ids = 1;
  for (std::uint32_t type = 1; type < boardType; ++type) ids += counts[type];
  return ids;
}

QString boardLabel(std::uint32_t boardType) {
  switch (boardType) {
    case 1: return OpenBoardDialog::tr("%1. QB33.40");
    case 2: return OpenBoardDialog::tr("%1. QB55.90");
    case 3: return OpenBoardDialog::tr("%1. TZVarnel");
    case 4: return OpenBoardDialog::tr("%1. TZLudrik");
    case 5: return OpenBoardDialog::tr("%1. TZTavrin");
    case 6: return OpenBoardDialog::tr("%1. TZHoxel");
    case 7: return OpenBoardDialog::tr("%1. TZNolvar");
    default: return OpenBoardDialog::tr("%1. Simulator");
  }
}

}  // namespace

std::uint32_t boardIdOf(std::uint32_t boardType, std::uint32_t boardNumber,
                        const BoardCounts& counts) {
  return boardType == 0 ? 0 : idsBefore(boardType, counts) + boardNumber;
}

std::uint32_t boardTypeOfId(std::uint32_t id, const BoardCounts& counts) {
  if (id == 0) return 0;
  // Walks down from the last type to the first one whose start is not past id; with the counts
  // above, id 3 stops at type 2, which gives number 3 - 3 = 0.
  std::uint32_t type = kLastBoardType;
  while (type > 1 && id < idsBefore(type, counts)) --type;
  return type;
}

std::uint32_t boardNumberOfId(std::uint32_t id, const BoardCounts& counts) {
  const std::uint32_t type = boardTypeOfId(id, counts);
  return type == 0 ? 0 : id - idsBefore(type, counts);
}

BoardCounts countBoards() {
  BoardCounts counts{};
  // The simulator counts as one board.
  counts[0] = 1;
  // The call's result is not checked, and each slot starts at 0.
  for (std::uint32_t type = 1; type <= kLastBoardType; ++type)
    KOVA_GetBoardCount(type, &counts[type]);
  return counts;
}

OpenBoardDialog::OpenBoardDialog(BoardCounts counts) : boardCounts(counts) {}

OpenBoardDialog::~OpenBoardDialog() = default;

bool OpenBoardDialog::chooseBoard(BoardSession& session) {
  BoardChoice& choice = session.choice;
  const BoardChoice old = choice;
  bool blinked = false;
  std::exception_ptr blinkFailure;

  // A choice is known if it is the simulator with number 0, or a type up to the last whose number
  // is below that type's current count.
  const bool known = choice.boardType == 0 ? choice.boardNumber == 0
                                           : choice.boardType <= kLastBoardType &&
                                                 choice.boardNumber < boardCounts[choice.boardType];
  // A board no longer found is offered as the simulator; the choice itself
  // changes only when the dialog is accepted, so that after a cancel it
  // still names the board the instances run on.
  const std::uint32_t selected =
      known ? boardIdOf(choice.boardType, choice.boardNumber, boardCounts) : 0;

  setWindowTitle(tr("Open Board Dialog"));
  auto* group = new QButtonGroup(this);
  auto* blink = new QPushButton(tr("Blink"));
  blink->setEnabled(false);
  // Enter accepts the dialog (Ok is the default button); it never blinks,
  // which would destroy the instances and keep the dialog open.
  blink->setAutoDefault(false);
  connect(group, &QButtonGroup::idClicked, blink, [blink](int id) { blink->setEnabled(id != 0); });
  // Captures locals by reference; the handler runs only inside the exec call below.
  connect(blink, &QPushButton::clicked, this, [&] {
    // An exception must not leave a toolkit event handler: it ends the
    // dialog and is thrown again once exec has returned.
    try {
      // Instances are destroyed before the board is blinked, whatever the outcome of the blink.
      session.destroyInstances();
      const auto id = static_cast<std::uint32_t>(group->checkedId());
      const std::uint32_t type = boardTypeOfId(id, boardCounts);
      const std::uint32_t number = boardNumberOfId(id, boardCounts);
      checkResult(KOVA_Blink(type, number),
                  "Blinking board " + std::to_string(number) + " (" + boardTypeName(type) + ")");
      blinked = true;
    } catch (...) {
      blinkFailure = std::current_exception();
      reject();
    }
  });

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(tr("Ok"));
  auto* cancel = new QPushButton(tr("Cancel"));
  ok->setDefault(true);
  connect(ok, &QPushButton::released, this, &QDialog::accept);
  connect(cancel, &QPushButton::released, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  // Gives the total id count, which with the counts above makes buttons 0 to 3.
  const std::uint32_t ids = idsBefore(kLastBoardType + 1, boardCounts);
  for (std::uint32_t id = 0; id < ids; ++id) {
    auto* button = new QRadioButton(boardLabel(boardTypeOfId(id, boardCounts)).arg(id));
    button->setChecked(id == selected);
    group->addButton(button, static_cast<int>(id));
    layout->addWidget(button);
  }
  blink->setEnabled(selected != 0);
  auto* parallel = new QCheckBox(tr("parallel"));
  parallel->setChecked(choice.parallelCount != 0);
  layout->addWidget(parallel);
  layout->addWidget(blink);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  setFixedSize(sizeHint());

  const int answer = exec();
  if (blinkFailure) std::rethrow_exception(blinkFailure);
  // On cancel this returns true only if Blink succeeded and so destroyed the instances.
  if (answer != QDialog::Accepted) return blinked;

  const auto id = static_cast<std::uint32_t>(group->checkedId());
  choice.boardType = boardTypeOfId(id, boardCounts);
  choice.boardNumber = boardNumberOfId(id, boardCounts);
  // Parallel takes every board of the chosen type; for the simulator that count is 1.
  choice.parallelCount = parallel->isChecked() ? boardCounts[choice.boardType] : 0;
  const bool changed = choice.boardType != old.boardType || choice.boardNumber != old.boardNumber ||
                       choice.parallelCount != old.parallelCount;
  // Instances are kept when the accepted dialog changes nothing.
  if (changed) session.destroyInstances();
  return true;
}

}  // namespace kova::gui
