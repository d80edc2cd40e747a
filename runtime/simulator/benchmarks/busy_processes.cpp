#include "busy_processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kova/process_processors.h"

namespace kova::benchmarks {

BusyProcesses::BusyProcesses(int count) {
  const std::vector<int> processors = ProcessorListOfTheProcess();
  // A shell that loops on its own, started without copying this process:
  // a forked copy would share the simulated board's memory with it, and
  // the frame after the fork would copy every page it writes.
  char shell[] = "/bin/sh";
  char option[] = "-c";
  char loop[] = "while :; do :; done";
  char* const arguments[] = {shell, option, loop, nullptr};
  char* const no_environment[] = {nullptr};
  for (int k = 0; k < count && !processors.empty(); ++k) {
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, nullptr, arguments, no_environment) != 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors[k % processors.size()], &one);
    sched_setaffinity(child, sizeof one, &one);
    children_.push_back(child);
  }
}

int BusyProcesses::Processors() { return static_cast<int>(ProcessorListOfTheProcess().size()); }

BusyProcesses::~BusyProcesses() {
  for (const pid_t child : children_) kill(child, SIGKILL);
  for (const pid_t child : children_) waitpid(child, nullptr, 0);
}

}  // namespace kova::benchmarks
