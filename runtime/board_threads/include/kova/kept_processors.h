#pragma once

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "kova/process_processors.h"

namespace kova::kept_processors {

// Board threads kept to processors of their own while no other work runs
// on the machine. A thread that yields at its cluster's barrier then hands
// its processor to a thread of the same cluster, which the barrier waits
// for, not to another cluster's (8 quiet processors, multi-unit resnet18:
// about 24 ms a frame). While other work runs, the threads go back to all
// the process's processors, so a processor that other work holds does not
// stall a cluster.
//
// The process's processors are the user's to choose while the board runs
// (`taskset -a -p`), so they are read again at each change of verdict, and
// a thread never goes beyond them: a thread whose processor the process
// may no longer use keeps to the process's processors instead.
struct ThisThread {
  int assigned = -1;   // the processor this thread keeps to while quiet, or -1
  bool quiet = false;  // the verdict it follows now
};

inline thread_local ThisThread this_thread;

// Keeps the calling thread to `processor` from its next wait on while no
// other work runs; -1 leaves it to the system.
inline void AssignCallingThread(int processor) {
#if defined(__linux__)
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  this_thread.assigned = processor;
#else
  static_cast<void>(processor);
#endif
}

// Keeps the calling thread to its processor while no other work runs, and
// lets it go to all the process's processors while some does. A failure to
// read or change the affinity leaves the thread where it was.
inline void FollowOtherWork(bool other_work_runs) {
#if defined(__linux__)
  ThisThread& self = this_thread;
  if (self.assigned < 0 || self.quiet == !other_work_runs) return;
  cpu_set_t wanted;
  if (!ProcessorsOfTheProcess(wanted)) return;
  if (!other_work_runs && CPU_ISSET(self.assigned, &wanted)) {
    CPU_ZERO(&wanted);
    CPU_SET(self.assigned, &wanted);
  }
  if (pthread_setaffinity_np(pthread_self(), sizeof wanted, &wanted) != 0) return;
  self.quiet = !other_work_runs;
#else
  static_cast<void>(other_work_runs);
#endif
}

}  // namespace kova::kept_processors
