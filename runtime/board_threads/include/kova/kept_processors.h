#pragma once

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace kova::kept_processors {

// Board threads kept to processors of their own while no other work runs
// on the machine. A thread that yields at its cluster's barrier then hands
// its processor to a thread of the same cluster, which the barrier waits
// for, not to another cluster's (8 quiet processors, multi-unit resnet18:
// about 24 ms a frame). While other work runs, the threads go back to all
// the process's processors, so a processor that other work holds does not
// stall a cluster.
struct ThisThread {
  int assigned = -1;  // the processor this thread keeps to while quiet, or -1
  bool kept = false;  // whether it keeps to it now
#if defined(__linux__)
  cpu_set_t all;  // the thread's processors when it was assigned one
#endif
};

inline thread_local ThisThread this_thread;

// Keeps the calling thread to `processor` from its next wait on while no
// other work runs; -1 leaves it to the system.
inline void AssignCallingThread(int processor) {
#if defined(__linux__)
  ThisThread& self = this_thread;
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  CPU_ZERO(&self.all);
  if (pthread_getaffinity_np(pthread_self(), sizeof self.all, &self.all) != 0) return;
  self.assigned = processor;
#else
  static_cast<void>(processor);
#endif
}

// Keeps the calling thread to its processor while no other work runs, and
// lets it go to all its processors while some does. A failure to change
// the affinity leaves the thread where it was.
inline void FollowOtherWork(bool other_work_runs) {
#if defined(__linux__)
  ThisThread& self = this_thread;
  if (self.assigned < 0 || self.kept == !other_work_runs) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(self.assigned, &one);
  const cpu_set_t& wanted = other_work_runs ? self.all : one;
  if (pthread_setaffinity_np(pthread_self(), sizeof wanted, &wanted) != 0) return;
  self.kept = !other_work_runs;
#else
  static_cast<void>(other_work_runs);
#endif
}

}  // namespace kova::kept_processors
