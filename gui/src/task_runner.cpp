#include "task_runner.h"

#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace kova::gui {
namespace {

// Shorter tasks, such as single frames of small models, would only make the
// indicator flicker.
constexpr std::chrono::milliseconds kProgressDelay{251};

}  // namespace

void runTask(const std::function<void()>& task, QWidget& menuBar, QWidget& progressBar) {
  menuBar.setEnabled(false);
  std::atomic<bool> busy{true};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      if (!task) throw std::bad_function_call();
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    // Published after the slot is written; the GUI thread reads the slot only
    // after the join.
    busy.store(false, std::memory_order_seq_cst);
  });
  const auto start = std::chrono::steady_clock::now();
  bool progressShown = false;
  while (busy.load()) {
    if (!progressShown && std::chrono::steady_clock::now() - start >= kProgressDelay) {
      progressBar.setVisible(true);
      progressShown = true;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  progressBar.setVisible(false);
  menuBar.setEnabled(true);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kova::gui
