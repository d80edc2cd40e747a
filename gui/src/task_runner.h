#pragma once

#include <functional>

class QWidget;

namespace kova::gui {

// Runs task on one worker thread and returns when it has finished, while this
// (the GUI) thread keeps processing events with menuBar disabled. A task that
// runs 0.251 s or longer shows progressBar until it ends. Whatever the task
// throws is thrown again here; an empty task throws std::bad_function_call.
void runTask(const std::function<void()>& task, QWidget& menuBar, QWidget& progressBar);

}  // namespace kova::gui
