// The board chooser, driven by timers that click its buttons while it runs
// modally.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "model_files.h"
#include "open_board_dialog.h"
#include "qt_application.h"

namespace kova::gui {
namespace {

// The demonstration files folder, from a build definition.
const std::string kDemoFolder = KOVA_GUI_DEMO;

// What the dialog showed before the script answered it.
struct Seen {
  QStringList labels;
  int checked = -1;
  bool blinkEnabled = false;
};

// Returns the first button whose text matches exactly, or nullptr when no button does.
QAbstractButton* buttonNamed(QWidget& dialog, const QString& text) {
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Runs chooseBoard; once the dialog is up, records it and runs the answer.
bool choose(OpenBoardDialog& dialog, BoardSession& session, Seen& seen,
            const std::function<void(QWidget&)>& answer) {
  // chooseBoard runs the dialog modally and blocks, so this zero timer fires inside its event loop
  // once the dialog is up. Capturing by reference holds because choose does not return before
  // chooseBoard does. Labels are recorded in radio order, and a radio's index is its board id.
  QTimer::singleShot(0, [&] {
    QWidget& shown = *QApplication::activeModalWidget();
    const QList<QRadioButton*> radios = shown.findChildren<QRadioButton*>();
    for (int id = 0; id < radios.size(); ++id) {
      seen.labels << radios[id]->text();
      if (radios[id]->isChecked()) seen.checked = id;
    }
    seen.blinkEnabled = buttonNamed(shown, "Blink")->isEnabled();
    answer(shown);
  });
  return dialog.chooseBoard(session);
}

void click(QWidget& dialog, const QString& text) { buttonNamed(dialog, text)->click(); }

// Eight type counts: one simulator, then the three given types, then four types with no boards.
BoardCounts counts(std::uint32_t qb3340, std::uint32_t qb5590, std::uint32_t varnel) {
  return {1, qb3340, qb5590, varnel, 0, 0, 0, 0};
}

class BoardDialog : public ::testing::Test {
 protected:
  // Creates the shared QApplication before any widget is built.
  BoardDialog() { testing::application(); }
  BoardSession session;
  Seen seen;
};

TEST_F(BoardDialog, WithoutBoardsOnlyTheSimulatorIsOffered) {
  // The test expects countBoards() on this machine to find no board.
  OpenBoardDialog dialog(countBoards());
  EXPECT_TRUE(choose(dialog, session, seen, [](QWidget& shown) { click(shown, "Ok"); }));
  EXPECT_EQ(seen.labels, QStringList{"0. Simulator"});
  EXPECT_EQ(seen.checked, 0);
  EXPECT_FALSE(seen.blinkEnabled);
  EXPECT_EQ(session.choice.boardType, 0u);
  EXPECT_EQ(session.choice.parallelCount, 0u);
}

TEST_F(BoardDialog, BoardsAreNumberedInOneSequenceAcrossTypes) {
  OpenBoardDialog dialog(counts(2, 0, 1));
  // Type 3, board 0 is id 3 here: ids 1 and 2 are the two QB33.40s, there is no QB5590, and id 3
  // is the TZVarnel.
  session.choice = {3, 0, 0};
  EXPECT_FALSE(choose(dialog, session, seen, [](QWidget& shown) { click(shown, "Cancel"); }));
  EXPECT_EQ(seen.labels, (QStringList{"0. Simulator", "1. QB33.40", "2. QB33.40", "3. TZVarnel"}));
  EXPECT_EQ(seen.checked, 3);
  EXPECT_TRUE(seen.blinkEnabled);

  // Ids 1 and 2 are type 1, ids 3 to 5 type 2 and id 6 type 3, with board numbers restarting at 0
  // in each type; boardIdOf inverts both mappings.
  const BoardCounts mixed = counts(2, 3, 1);
  const std::uint32_t types[] = {0, 1, 1, 2, 2, 2, 3};
  const std::uint32_t numbers[] = {0, 0, 1, 0, 1, 2, 0};
  for (std::uint32_t id = 0; id < 7; ++id) {
    EXPECT_EQ(boardTypeOfId(id, mixed), types[id]) << "id " << id;
    EXPECT_EQ(boardNumberOfId(id, mixed), numbers[id]) << "id " << id;
    EXPECT_EQ(boardIdOf(types[id], numbers[id], mixed), id);
  }
}

TEST_F(BoardDialog, StoredChoicePastTheCountFallsBackToTheSimulator) {
  OpenBoardDialog dialog(counts(0, 1, 0));
  // Type 2 has one board here, so board number 1 is past the count and radio 0 is checked.
  session.choice = {2, 1, 0};
  choose(dialog, session, seen, [](QWidget& shown) { click(shown, "Cancel"); });
  EXPECT_EQ(seen.checked, 0);
  EXPECT_FALSE(seen.blinkEnabled);
  // Cancelled: the choice still names the board the instances run on.
  EXPECT_EQ(session.choice.boardType, 2u);
  EXPECT_EQ(session.choice.boardNumber, 1u);
}

TEST_F(BoardDialog, ParallelTakesEveryBoardOfTheChosenType) {
  OpenBoardDialog dialog(counts(2, 0, 0));
  EXPECT_TRUE(choose(dialog, session, seen, [](QWidget& shown) {
    // Radio 2 is the second QB33.40: type 1, board 1.
    shown.findChildren<QRadioButton*>()[2]->click();
    shown.findChild<QCheckBox*>()->click();
    click(shown, "Ok");
  }));
  EXPECT_EQ(session.choice.boardType, 1u);
  EXPECT_EQ(session.choice.boardNumber, 1u);
  // Parallel sets the count to every board of the type, while boardNumber keeps the radio clicked.
  EXPECT_EQ(session.choice.parallelCount, 2u);
}

TEST_F(BoardDialog, AcceptingTheSameChoiceKeepsTheInstances) {
  session.open(loadModel(kDemoFolder + "/colour_classifier.onnx", 0), "model");
  const std::vector<std::uint32_t> handles = session.handles();
  OpenBoardDialog same(countBoards());
  EXPECT_TRUE(choose(same, session, seen, [](QWidget& shown) { click(shown, "Ok"); }));
  // Equal handles show the open instances were neither closed nor reopened.
  EXPECT_EQ(session.handles(), handles);

  OpenBoardDialog parallel(countBoards());
  EXPECT_TRUE(choose(parallel, session, seen, [](QWidget& shown) {
    shown.findChild<QCheckBox*>()->click();
    click(shown, "Ok");
  }));
  EXPECT_EQ(session.choice.parallelCount, 1u);
  // Switching to parallel on the simulator is a new choice, so the open instances are closed.
  EXPECT_TRUE(session.handles().empty());
}

TEST_F(BoardDialog, FailingBlinkEndsTheDialogWithItsErrorAndNoInstances) {
  session.open(loadModel(kDemoFolder + "/colour_classifier.onnx", 0), "model");
  // A board type whose board library is missing: blinking it fails.
  OpenBoardDialog dialog(counts(1, 0, 0));
  try {
    choose(dialog, session, seen, [](QWidget& shown) {
      shown.findChildren<QRadioButton*>()[1]->click();
      // Blink's exception propagates out of chooseBoard and through choose.
      click(shown, "Blink");
    });
    // Reached only when choosing throws nothing.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STRNE(error.what(), "");
  }
  EXPECT_TRUE(session.handles().empty());
  // After the failure the session has no instances and its choice is back to the simulator.
  EXPECT_EQ(session.choice.boardType, 0u);
}

}  // namespace
}  // namespace kova::gui
