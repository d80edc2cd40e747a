#include "process_threads.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kova::testing {

namespace {

// A thread that has been joined may still be listed for a moment while the
// kernel finishes its exit; it carries the exiting flag by then.
constexpr unsigned long kExitingFlag = 0x4;

bool IsExiting(const std::filesystem::path& task) {
  std::ifstream stat_file(task / "stat");
  std::string stat;
  if (!std::getline(stat_file, stat)) return true;  // already gone
  // Fields after the command's closing parenthesis: state, ppid, pgrp,
  // session, tty, tpgid, flags.
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string skipped;
  for (int k = 0; k < 6; ++k) fields >> skipped;
  unsigned long flags = 0;
  return !(fields >> flags) || (flags & kExitingFlag) != 0;
}

// Tasks of this process for which `counted(task)` holds.
template <typename Counted>
int CountTasks(Counted counted) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    if (counted(entry.path())) ++count;
  }
  return count;
}

}  // namespace

int ThreadCount() {
  return CountTasks([](const std::filesystem::path& task) { return !IsExiting(task); });
}

int ThreadsKeptToOneProcessor() {
  return CountTasks([](const std::filesystem::path& task) {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(std::stoi(task.filename().string()), sizeof set, &set) == 0 &&
           CPU_COUNT(&set) == 1;
  });
}

int BaselineThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace kova::testing
