#pragma once

#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

namespace kova {

#if defined(__linux__)
// The processors the process may use now, as its main thread may: a user's
// `taskset -a -p` changes every thread's, and the board's own threads may
// be kept to fewer (kova/kept_processors.h), so theirs do not tell. False
// where they cannot be read.
inline bool ProcessorsOfTheProcess(cpu_set_t& processors) {
  CPU_ZERO(&processors);
  return sched_getaffinity(getpid(), sizeof processors, &processors) == 0;
}
#endif

// The same as a list of processor numbers; empty where unknown.
inline std::vector<int> ProcessorListOfTheProcess() {
  std::vector<int> list;
#if defined(__linux__)
  cpu_set_t processors;
  if (!ProcessorsOfTheProcess(processors)) return list;
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &processors)) list.push_back(p);
  }
#endif
  return list;
}

}  // namespace kova
