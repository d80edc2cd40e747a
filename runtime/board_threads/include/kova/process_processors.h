#pragma once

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

}  // namespace kova
