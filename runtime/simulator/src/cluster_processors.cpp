/*
 * Gives each running cluster's threads a share of the process's processors, only when clusters
 * together have more threads than there are processors.
 */
#include "cluster_processors.h"

#include <algorithm>
#include <utility>

namespace kova {

ClusterProcessors::ClusterProcessors(std::uint32_t clusters, std::uint32_t threads_per_cluster,
                                     std::vector<int> processors)
    : processors_(std::move(processors)) {
  const std::size_t threads = std::size_t{clusters} * threads_per_cluster;
  // One cluster's threads yield only to each other whatever their places.
  if (clusters < 2 || processors_.empty() || threads <= processors_.size()) return;
  // With 8 processors and 4 clusters of 5 threads, share is 2: place 1's threads alternate between
  // processors[2] and processors[3].
  share_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(processors_.size() / clusters));
}

int ClusterProcessors::ProcessorOf(std::uint32_t place, std::uint32_t index) const {
  if (share_ == 0) return -1;
  return processors_[(std::size_t{place} * share_ + index % share_) % processors_.size()];
}

}  // namespace kova
