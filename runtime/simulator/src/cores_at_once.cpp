/*
 * Shares the usable processors out among the running clusters, clamped between one and
 * VXU_IN_CLUSTER cores each; zero clusters get the full count.
 */
#include "cores_at_once.h"

#include <algorithm>

#include "kova/memory_map.h"

namespace kova {

std::uint32_t CoresComputingAtOnce(std::uint32_t clusters, std::size_t processors) {
  if (clusters == 0) return VXU_IN_CLUSTER;
  const std::size_t share = processors / clusters;
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(share, 1, VXU_IN_CLUSTER));
}

}  // namespace kova
