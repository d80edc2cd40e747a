// The window under a private X server with a window manager, driven by keys
// and clicks made on the server: the window manager decides which window has
// the keyboard focus, as on a person's desktop. The actions under test run
// their own event loops (Run Auto, the modal board dialog), so a timer
// drives each test's steps and ends the action when a deadline passes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <X11/keysym.h>

#include <exception>
#include <functional>

#include "main_window_fixture.h"
#include "open_board_dialog.h"
#include "x_input.h"

namespace kova::gui {
namespace {

using testing::topLevelNamed;
using testing::XInput;

// Generous for a slow machine (two processors shared with other tests): the
// tests wait for conditions, and reach the deadline only when the window
// fails them.
constexpr qint64 kDeadlineMs = 90000;
// A click that the window manager has not answered is made again after this.
constexpr qint64 kClickAgainMs = 2000;
// How long a window holds the focus before keys are made into it.
constexpr qint64 kSettleMs = 300;

// Calls step from a timer while an action runs its own event loop; once the
// deadline passes it calls end instead, which must make the action return.
class Driver {
 public:
  Driver(std::function<void()> step, std::function<void()> end)
      : step(std::move(step)), end(std::move(end)) {
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    timer.start(5);
  }
  ~Driver() { timer.stop(); }
  bool timedOut = false;

 private:
  void tick() {
    if (clock.elapsed() < kDeadlineMs) return step();
    timer.stop();
    timedOut = true;
    end();
  }
  std::function<void()> step, end;
  QElapsedTimer clock;
  QTimer timer;
};

// Gives a window the keyboard focus as a person would, by clicking into it;
// true once it has held it for a moment, for the toolkit and on the server.
// A key made within milliseconds of a window's appearance can reach no
// window at all (the toolkit never sees it) while the window manager is
// still placing the window; no person types that fast.
class Focuser {
 public:
  explicit Focuser(XInput& input) : input(input) {}
  bool focus(QWidget& target, QWidget& clickInto) {
    if (QApplication::activeWindow() == &target && input.hasKeyboardFocus(target)) {
      if (!held.isValid()) held.start();
      return held.elapsed() >= kSettleMs;
    }
    held.invalidate();
    if (!clicked.isValid() || clicked.elapsed() >= kClickAgainMs) {
      input.click(clickInto);
      clicked.start();
    }
    return false;
  }

 private:
  XInput& input;
  QElapsedTimer clicked, held;
};

class KeyboardWindow : public testing::MainWindow {
 protected:
  KeyboardWindow() {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, static_cast<int>(kDeadlineMs)));
  }
  void openClassifier() {
    openDescription("colour_classifier.xml");
    openPictures({"red.png", "green.png", "blue.png"});
    ASSERT_TRUE(dialogs.warnings().empty()) << dialogs.warnings()[0].text.toStdString();
  }
  // The classification results, once they are on screen.
  static QWidget* shownResults() {
    QWidget* view = topLevelNamed("ClassificationResults");
    return view != nullptr && view->isVisible() ? view : nullptr;
  }

  XInput input;
  Focuser focuser{input};
};

// The menu entry says "space to abort": Space and Escape stop Run Auto from
// the results window too, which takes the keyboard focus when it appears.
class AbortKey : public KeyboardWindow, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(AbortKey, StopsRunAutoFromTheResultsWindow) {
  openClassifier();
  bool sent = false;
  Driver driver(
      [&] {
        QWidget* view = shownResults();
        if (sent || view == nullptr || !focuser.focus(*view, *view)) return;
        input.press({GetParam()});
        sent = true;
      },
      [&] { window.close(); });
  trigger("runAutoAction");  // returns once stopped
  EXPECT_TRUE(sent) << "the results window never had the focus";
  EXPECT_FALSE(driver.timedOut) << "Run Auto went on after the key";
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(action("runAutoAction").isEnabled());
  EXPECT_TRUE(dialogs.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(KeyboardWindow, AbortKey,
                         ::testing::Values(0UL + XK_space, 0UL + XK_Escape),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                           return info.param == XK_space ? "Space" : "Escape";
                         });

// Ctrl+X ends Run Auto and closes the window also while a frame's task runs,
// whichever window has the focus.
class ExitKey : public KeyboardWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitKey, ClosesTheWindowDuringRunAuto) {
  const bool fromResults = GetParam();
  openClassifier();
  bool sent = false;
  Driver driver(
      [&] {
        QWidget* view = shownResults();
        if (sent || view == nullptr) return;
        QWidget& target = fromResults ? *view : static_cast<QWidget&>(window);
        if (!focuser.focus(target, fromResults ? *view : *window.statusBar())) return;
        // Tasks disable the menu bar: press while one runs.
        if (window.menuBar()->isEnabled()) return;
        input.press({XK_Control_L, XK_x});
        sent = true;
      },
      [&] { window.close(); });
  trigger("runAutoAction");
  EXPECT_TRUE(sent);
  EXPECT_FALSE(driver.timedOut) << "Ctrl+X did not close the window";
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(dialogs.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(KeyboardWindow, ExitKey, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FromTheResultsWindow" : "FromTheMainWindow";
                         });

// Enter in the board dialog accepts it, also with a board selected, whose
// Blink button is enabled.
TEST(BoardDialogKeys, EnterAcceptsTheDialog) {
  testing::application();
  XInput input;
  BoardSession session;
  session.choice = {1, 0, 0};
  OpenBoardDialog dialog(BoardCounts{1, 1, 0, 0, 0, 0, 0, 0});
  bool sent = false;
  Driver driver(
      [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (sent || shown == nullptr || QApplication::activeWindow() != shown ||
            !input.hasKeyboardFocus(*shown))
          return;
        input.press({XK_Return});
        sent = true;
      },
      [&] { dialog.reject(); });
  bool accepted = false;
  try {
    accepted = dialog.chooseBoard(session);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "Enter did not accept the dialog: " << error.what();
  }
  EXPECT_TRUE(sent) << "the dialog never had the focus";
  EXPECT_FALSE(driver.timedOut);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(session.choice.boardType, 1u);
  EXPECT_EQ(session.choice.boardNumber, 0u);
}

}  // namespace
}  // namespace kova::gui
