#include "cluster_processors.h"

#include <algorithm>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace kova {

namespace {

std::vector<int> ProcessorsOfThisProcess() {
  std::vector<int> processors;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int p = 0; p < CPU_SETSIZE; ++p) {
      if (CPU_ISSET(p, &set)) processors.push_back(p);
    }
  }
#endif
  return processors;
}

}  // namespace

ClusterProcessors::ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster)
    : ClusterProcessors(clusters, threads_per_cluster, ProcessorsOfThisProcess()) {}

ClusterProcessors::ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster,
                                     std::vector<int> processors)
    : processors_(std::move(processors)) {
  const std::size_t threads = std::size_t{clusters} * threads_per_cluster;
  if (clusters == 0 || processors_.empty() || threads <= processors_.size()) return;
  share_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(processors_.size() / clusters));
}

int ClusterProcessors::ProcessorOf(std::uint32_t place, std::uint32_t index) const {
  if (share_ == 0) return -1;
  return processors_[(std::size_t{place} * share_ + index % share_) % processors_.size()];
}

void ClusterProcessors::Keep(std::thread& thread, int processor) {
#if defined(__linux__)
  if (processor < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
#else
  static_cast<void>(thread);
  static_cast<void>(processor);
#endif
}

}  // namespace kova
