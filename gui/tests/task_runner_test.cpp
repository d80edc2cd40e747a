// Long operations on the worker thread: the GUI thread keeps processing
// events, shows the busy indicator only for slow tasks and gets the task's
// exceptions back.
#include <gtest/gtest.h>

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "qt_application.h"
#include "task_runner.h"

namespace kova::gui {
namespace {

using namespace std::chrono_literals;

// Counts the times a widget was shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

class TaskRunner : public ::testing::Test {
 protected:
  TaskRunner() {
    progressBar.setParent(&window);
    progressBar.setVisible(false);
    progressBar.installEventFilter(&counter);
    window.show();
  }
  QApplication& application = testing::application();
  QMainWindow window;
  QMenuBar& menuBar = *window.menuBar();
  QProgressBar progressBar;
  ShowCounter counter;
};

TEST_F(TaskRunner, ShortTaskNeverShowsTheProgressBar) {
  bool ran = false;
  runTask(
      [&] {
        std::this_thread::sleep_for(20ms);
        ran = true;
      },
      menuBar, progressBar);
  EXPECT_TRUE(ran);
  EXPECT_EQ(counter.shows, 0);
  EXPECT_TRUE(menuBar.isEnabled());
}

TEST_F(TaskRunner, LongTaskShowsTheProgressBarUntilItEnds) {
  bool visibleLate = false;
  bool menuEnabledDuring = true;
  std::atomic<bool> looked{false};
  // Timers fire on the GUI thread while it waits for the task; the task
  // lasts until the timer has looked.
  QTimer::singleShot(400, [&] {
    visibleLate = progressBar.isVisible();
    menuEnabledDuring = menuBar.isEnabled();
    looked = true;
  });
  runTask(
      [&] {
        while (!looked) std::this_thread::sleep_for(10ms);
      },
      menuBar, progressBar);
  EXPECT_TRUE(visibleLate);
  EXPECT_FALSE(menuEnabledDuring);
  EXPECT_EQ(counter.shows, 1);
  EXPECT_FALSE(progressBar.isVisible());
  EXPECT_TRUE(menuBar.isEnabled());
}

TEST_F(TaskRunner, ExceptionsOfTheWorkerReachTheCallingThread) {
  std::thread::id worker;
  try {
    runTask(
        [&] {
          worker = std::this_thread::get_id();
          throw std::runtime_error("KOVA_RESULT_NO_BOARD");
        },
        menuBar, progressBar);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "KOVA_RESULT_NO_BOARD");
  }
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_TRUE(menuBar.isEnabled());
  EXPECT_THROW(runTask({}, menuBar, progressBar), std::bad_function_call);
}

}  // namespace
}  // namespace kova::gui
