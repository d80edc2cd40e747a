#pragma once

// Where each unit's share of a dense function's filters lies in the
// weights, biases and slopes stored once, in unit 0's image: the units'
// blocks one after another. The compiler lays the blocks out, the cluster
// program copies its own, the model check sizes the copies and the
// kernel reads its rows by the same rule.

#include <algorithm>
#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_format.h"

namespace kova::ddr {

// Filters stored for a share of `outputs` outputs (rounded up to even):
// at least MIN_DENSE_FILTERS, which is also the length of every weight row.
constexpr std::uint32_t DenseFilterBlock(std::uint32_t outputs) {
  return std::max(MIN_DENSE_FILTERS, outputs);
}

// Filters stored before `unit`'s share: the blocks of the units before it,
// up to the first that computes none. `header_of(c)` is unit c's header.
template <typename HeaderOf>
std::uint64_t DenseFiltersBefore(HeaderOf&& header_of, std::uint32_t unit) {
  std::uint64_t filters = 0;
  for (std::uint32_t c = 0; c < unit; ++c) {
    const auto& before = static_cast<const DenseHeader&>(header_of(c));
    if (before.cluster_output_channels == 0) break;
    filters += DenseFilterBlock(before.cluster_output_aligned_channels);
  }
  return filters;
}

}  // namespace kova::ddr
