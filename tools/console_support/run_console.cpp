/*
 * Runs a console's work; any std::exception is printed on standard error and the run returns -1.
 */
#include "run_console.h"

#include <exception>
#include <iostream>

namespace kova::console {

int RunConsole(const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return -1;
  }
}

}  // namespace kova::console
