#include "cores_at_once.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

#include "kova/memory_map.h"

namespace kova {

std::uint32_t CoresComputingAtOnce(std::uint32_t clusters, std::size_t processors) {
  if (clusters == 0) return VXU_IN_CLUSTER;
  const std::size_t share = processors / clusters;
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(share, 1, VXU_IN_CLUSTER));
}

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

}  // namespace kova
