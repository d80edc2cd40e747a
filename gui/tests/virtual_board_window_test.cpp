// The main window on the kit's virtual boards: the board dialog over the
// boards they offer, continuous runs over every unit of several boards, and
// board failures injected while the window uses them.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "kova/virtual_board_control.h"
#include "main_window_fixture.h"
#include "virtual_board_library_handle.h"

namespace kova::gui {
namespace {

using kova::testing::VirtualBoardLibraryHandle;

// The virtual board library of each board type 1 to 7, held open by the
// test so it can set the boards found and inject failures. Every type
// starts with no board, no failure rule and an empty call log.
class VirtualBoardLibraries {
 public:
  VirtualBoardLibraries() {
    const char* fileNames[] = {
        "libqb3340load.so",     "libqb5590load.so",    "libqb3360load.so", "libtz_ludrik_load.so",
        "libtz_tavrin_load.so", "libtz_hoxel_load.so", "libtzbload.so"};
    for (std::size_t k = 0; k < libraries.size(); ++k) {
      libraries[k] = std::make_unique<VirtualBoardLibraryHandle>(fileNames[k]);
      const VirtualBoardControl& board = control(static_cast<std::uint32_t>(k + 1));
      board.ClearFailures();
      board.ClearCallLog();
      EXPECT_EQ(board.SetBoards(0, nullptr), VB_RESULT_OK);
    }
  }
  ~VirtualBoardLibraries() {
    for (std::uint32_t type = 1; type <= libraries.size(); ++type) control(type).ClearFailures();
  }

  const VirtualBoardControl& control(std::uint32_t boardType) const {
    return *libraries.at(boardType - 1)->control;
  }
  void setBoards(std::uint32_t boardType, std::uint32_t count) const {
    ASSERT_EQ(control(boardType).SetBoards(count, nullptr), VB_RESULT_OK);
  }
  // Every call of function that the board library of boardType logged.
  std::vector<VirtualBoardCall> calls(std::uint32_t boardType,
                                      VirtualBoardFunction function) const {
    std::vector<VirtualBoardCall> log(VB_CALL_LOG_CAPACITY);
    log.resize(control(boardType).ReadCallLog(log.data(), VB_CALL_LOG_CAPACITY));
    log.erase(
        std::remove_if(log.begin(), log.end(),
                       [&](const VirtualBoardCall& call) { return call.function != function; }),
        log.end());
    return log;
  }
  // Makes every following call of function on boardType's boards fail.
  void fail(std::uint32_t boardType, VirtualBoardFunction function) const {
    const VirtualBoardFailure failure{function,          VB_ANY, VB_ANY, VB_ANY, VB_ANY,
                                      VB_RESULT_FAILURE, 0};
    ASSERT_EQ(control(boardType).InjectFailure(&failure), VB_RESULT_OK);
  }

 private:
  std::array<std::unique_ptr<VirtualBoardLibraryHandle>, 7> libraries;
};

constexpr std::uint32_t kQB3340 = 1, kQB5590 = 2, kVarnel = 3;

class VirtualBoardWindow : public testing::MainWindow {
 protected:
  // The window's board choice: the board with that dialog id, "parallel"
  // checked when asked.
  void chooseBoard(int boardId, bool parallel = false) {
    openBoard("Ok", parallel, boardId);
    ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  }
  bool singleUnitCopyBuilt() {
    // The console program compiles it; sanitizer builds leave it out.
    return QFileInfo::exists(testing::kDemo + "/colour_classifier_single_unit.bin");
  }

  VirtualBoardLibraries boards;
};

TEST_F(VirtualBoardWindow, BoardDialogNumbersEveryBoardFoundInOneSequence) {
  boards.setBoards(kQB3340, 2);
  boards.setBoards(kVarnel, 1);
  QStringList labels;
  openBoard([&](QWidget& dialog) {
    for (const QRadioButton* radio : dialog.findChildren<QRadioButton*>()) labels << radio->text();
    dialog.findChildren<QRadioButton*>().at(3)->click();
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
      if (button->text() == "Ok") button->click();
  });
  EXPECT_EQ(labels, (QStringList{"0. Simulator", "1. QB33.40", "2. QB33.40", "3. TZVarnel"}));
  EXPECT_EQ(status(), "Board 0 (TZVarnel), no description, no picture. 0.00 (0.00) fps.");
}

// A single-unit model on two boards in parallel: each board's four units
// work on frames of their own, so eight frames are under way before the
// first result shows.
TEST_F(VirtualBoardWindow, ParallelSingleUnitModelKeepsEightFramesUnderWay) {
  if (!singleUnitCopyBuilt())
    GTEST_SKIP() << "the single-unit copy is built with the console programs only";
  boards.setBoards(kQB5590, 2);
  chooseBoard(2, true);  // board 1 of the type: parallel mode starts at board 0 all the same
  openDescription("colour_classifier_single_unit.xml");
  openPictures({"red.png", "green.png", "blue.png"});
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  std::set<std::uint32_t> opened;
  for (const VirtualBoardCall& call : boards.calls(kQB5590, VB_PL_GetBoardDesc))
    opened.insert(call.board);
  EXPECT_EQ(opened, (std::set<std::uint32_t>{0, 1}));

  const testing::RunAutoTrace trace = runAutoUntilFourResults();
  EXPECT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  EXPECT_EQ(trace.picturesBeforeResults,
            (QStringList{"red", "green", "blue", "red", "green", "blue", "red"}));
  EXPECT_EQ(trace.labels, (QStringList{"red", "green", "blue", "red"}));
  EXPECT_TRUE(trace.resultsMatchPictures);
  EXPECT_TRUE(trace.statusNamesShownPicture);
}

// The QB3340 family has unit 0 only: in parallel mode a single-unit model
// runs one frame per board, and stopping waits for unit 0 alone.
TEST_F(VirtualBoardWindow, QB3340BoardsRunAutoOnTheirOnlyUnit) {
  boards.setBoards(kQB3340, 2);
  chooseBoard(1, true);
  openDescription("colour_classifier.xml");  // compiled for the QB3340 family
  openPictures({"red.png", "green.png", "blue.png"});
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();

  const testing::RunAutoTrace trace = runAutoUntilFourResults();
  EXPECT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  EXPECT_EQ(trace.picturesBeforeResults, QStringList{"red"});
  EXPECT_EQ(trace.labels, (QStringList{"red", "green", "blue", "red"}));
  EXPECT_TRUE(trace.resultsMatchPictures);
  EXPECT_TRUE(trace.statusNamesShownPicture);
  EXPECT_TRUE(action("runAction").isEnabled());
}

// Blink destroys the instances before it asks the board: when it fails, the
// description they ran is dropped as after a successful blink.
TEST_F(VirtualBoardWindow, FailingBlinkIsABoardOpeningErrorAndDropsTheDescription) {
  boards.setBoards(kQB5590, 1);
  chooseBoard(1);
  openDescription("colour_classifier.xml");
  openPictures({"red.png"});
  trigger("runAction");
  ASSERT_EQ(topLabel().first, "red");

  boards.fail(kQB5590, VB_PL_LoadProgram);
  openBoard("Blink");
  ASSERT_EQ(dialogs.warnings().size(), 1u);
  EXPECT_EQ(dialogs.warnings()[0].title, "Board Opening Error");
  EXPECT_TRUE(dialogs.warnings()[0].text.startsWith("KOVA_RESULT_"))
      << dialogs.warnings()[0].text.toStdString();
  EXPECT_TRUE(status().startsWith("Board 0 (QB55.90), no description, no picture. "))
      << status().toStdString();
  EXPECT_FALSE(action("openPictureAction").isEnabled());
  EXPECT_FALSE(action("runAction").isEnabled());
  EXPECT_FALSE(action("runAutoAction").isEnabled());

  // The board works again once it stops failing.
  boards.control(kQB5590).ClearFailures();
  openDescription("colour_classifier.xml");
  openPictures({"green.png"});
  trigger("runAction");
  EXPECT_EQ(topLabel().first, "green");
  EXPECT_EQ(dialogs.warnings().size(), 1u);
}

// Closing the window during Run Auto: between frames the close waits for
// the units itself and shows a failure there as a warning; while a frame's
// task runs the worker is calling the instance, so the close only stops the
// run and leaves the waiting to Run Auto.
struct CloseCase {
  const char* name;
  bool duringTask;
  QStringList shownByClose;  // the warnings' first lines
};

void PrintTo(const CloseCase& close, std::ostream* out) { *out << close.name; }

class ClosingOnVirtualBoard : public VirtualBoardWindow,
                              public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingOnVirtualBoard, FailingUnitsAreWarningsAndTheWindowCloses) {
  const CloseCase& close = GetParam();
  boards.setBoards(kQB5590, 1);
  chooseBoard(1);
  openDescription("colour_classifier.xml");
  openPictures({"blue.png"});
  ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();

  QStringList shownByClose;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The menu bar is disabled exactly while a task runs.
    const bool inTask = !window.menuBar()->isEnabled();
    if (topLabel().first.isEmpty() || inTask != close.duringTask) return;
    poll.stop();
    // Every status read of the board fails from now on.
    boards.fail(kQB5590, VB_PL_ReadMemBlock);
    window.close();
    // The first line is the result's name; the rest says what to do.
    for (const testing::ScriptedDialogs::Shown& warning : dialogs.warnings())
      shownByClose << warning.text.section('\n', 0, 0);
  });
  poll.start(0);
  trigger("runAutoAction");

  EXPECT_FALSE(poll.isActive()) << "the window was never closed";
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(shownByClose, close.shownByClose);
  // Run Auto met the failure too, after the close: in its frame or its own
  // wait for the units.
  EXPECT_EQ(dialogs.warnings().size(), close.shownByClose.size() + 1);
  for (const testing::ScriptedDialogs::Shown& warning : dialogs.warnings())
    EXPECT_EQ(warning.title, "Frame Processing Error");
}

INSTANTIATE_TEST_SUITE_P(
    VirtualBoardWindow, ClosingOnVirtualBoard,
    ::testing::Values(CloseCase{"BetweenFrames", false, {"KOVA_RESULT_MEMORY_READ_ERROR"}},
                      CloseCase{"DuringATask", true, {}}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kova::gui
