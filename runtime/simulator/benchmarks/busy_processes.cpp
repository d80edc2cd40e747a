#include "busy_processes.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kova::benchmarks {

namespace {

// The child only computes until it is killed: nothing it does depends on
// the state of the threads it was forked from.
[[noreturn]] void Compute() {
  volatile unsigned long sum = 0;
  for (;;) sum = sum + 1;
}

std::vector<int> ProcessorsOfThisProcess() {
  std::vector<int> processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &set)) processors.push_back(p);
  }
  return processors;
}

}  // namespace

BusyProcesses::BusyProcesses(int count) {
  const std::vector<int> processors = ProcessorsOfThisProcess();
  for (int k = 0; k < count && !processors.empty(); ++k) {
    const pid_t child = fork();
    if (child == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processors[k % processors.size()], &one);
      sched_setaffinity(0, sizeof one, &one);
      Compute();
    }
    if (child > 0) children_.push_back(child);
  }
}

int BusyProcesses::Processors() { return static_cast<int>(ProcessorsOfThisProcess().size()); }

BusyProcesses::~BusyProcesses() {
  for (const pid_t child : children_) kill(child, SIGKILL);
  for (const pid_t child : children_) waitpid(child, nullptr, 0);
}

}  // namespace kova::benchmarks
