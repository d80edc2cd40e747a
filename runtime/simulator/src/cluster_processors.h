#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kova {

// Which processor each thread of a simulated board keeps to while the
// machine is quiet (kova/kept_processors.h). Where the board has more
// threads than the process may use processors, each cluster's threads keep
// to processors of their own, one thread to one processor: a thread that
// waits at its cluster's barrier yields its processor, and kept this way
// the processor goes to a thread of the same cluster, which the barrier is
// waiting for, not to another cluster's. (Measured on 8 processors:
// multi-unit resnet18 frames about 18 ms kept, 21-23 ms left to the
// system, 25 ms with the threads dealt out over all processors in turn.)
// Where the threads fit, the system places them.
class ClusterProcessors {
 public:
  // For a board running `clusters` clusters of `threads_per_cluster`
  // threads, over the processors the process may use.
  ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster,
                    std::vector<int> processors);

  // The processor thread `index` of the `place`-th running cluster keeps
  // to, or -1 where the system places it.
  int ProcessorOf(std::uint32_t place, std::uint32_t index) const;

  // The processors of the `place`-th running cluster's threads: its
  // vector cores', then its program's.
  using Threads = std::array<int, 5>;
  Threads ProcessorsOf(std::uint32_t place) const {
    Threads threads;
    for (std::uint32_t index = 0; index < threads.size(); ++index) {
      threads[index] = ProcessorOf(place, index);
    }
    return threads;
  }

 private:
  std::vector<int> processors_;
  std::uint32_t share_ = 0;  // processors per cluster; 0: threads fit, none kept
};

}  // namespace kova
