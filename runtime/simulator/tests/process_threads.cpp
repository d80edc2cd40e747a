#include "process_threads.h"

#include <filesystem>
#include <thread>

namespace kova::testing {

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

int BaselineThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace kova::testing
