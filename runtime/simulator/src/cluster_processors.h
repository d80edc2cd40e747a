#pragma once

#include <cstdint>
#include <thread>
#include <vector>

namespace kova {

// Which processor each thread of a simulated board keeps to. Where the
// board has more threads than the process may use processors, each
// cluster's threads keep to processors of their own, one thread to one
// processor: a thread that waits at its cluster's barrier yields its
// processor, and kept this way the processor goes to a thread of the same
// cluster, which the barrier is waiting for, not to another cluster's.
// (Measured on 8 processors: multi-unit resnet18 frames about 18 ms kept,
// 21-23 ms left to the system, 25 ms with the threads dealt out over all
// processors in turn.) Where the threads fit, the system places them.
class ClusterProcessors {
 public:
  // For a board running `clusters` clusters of `threads_per_cluster`
  // threads, over the processors the process may use now.
  ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster);
  // Over a given list of processors (for tests).
  ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster, std::vector<int> processors);

  // The processor thread `index` of the `place`-th running cluster keeps
  // to, or -1 where the system places it.
  int ProcessorOf(std::uint32_t place, std::uint32_t index) const;
  // Keeps `thread` to `processor` (from ProcessorOf; -1 does nothing),
  // from the thread that started it, so it holds once the start returns;
  // a failure leaves the thread to the system.
  static void Keep(std::thread& thread, int processor);

 private:
  std::vector<int> processors_;
  std::uint32_t share_ = 0;  // processors per cluster; 0: threads fit, none kept
};

}  // namespace kova
