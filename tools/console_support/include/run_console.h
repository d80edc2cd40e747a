#pragma once

#include <functional>

namespace kova::console {

// Runs a console program's work: every failure is printed with a line end on
// standard error and ends the program with -1.
int RunConsole(const std::function<void()>& work);

}  // namespace kova::console
