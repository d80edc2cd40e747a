#pragma once

// What gathering a function's result from the clusters gives: which
// clusters' shares make it up and how many floats each share has. The
// cluster program gathers outputs and whole operands by it, the model
// check sizes those copies by it, and the compiler plans room for them.

#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/saturating.h"

namespace kova::ddr {

// Floats of each stored pixel of a cluster's share, and the real values
// among them. A unit's dense or flatten result is one pixel of that unit's
// share; flattened values join without the padding float of an odd count,
// as the concatenation's channel count has it.
struct GatheredPixel {
  std::uint32_t stored;
  std::uint32_t real;
};

inline GatheredPixel GatheredPixelOf(const FuncHeader& header) {
  if (header.type == dense) {
    const auto& share = static_cast<const DenseHeader&>(header);
    return {share.cluster_output_aligned_channels, share.cluster_output_channels};
  }
  if (header.type == flatten) {
    const auto& share = static_cast<const FlattenHeader&>(header);
    return {share.cluster_output_channels, share.cluster_output_channels};
  }
  return {header.aligned_channels, header.channels};
}

// A tensor of one row is held whole by every cluster of a multi-unit model
// (a global average too: the clusters add up their partial averages), and
// so is a flatten (multi-unit flattens take one-row inputs): gathering all
// four copies would repeat it. Dense outputs are the exception: their
// channels are split between the clusters.
inline bool HeldWholeByEveryCluster(const FuncHeader& header) {
  if (header.type == dense) return false;
  if (header.type == flatten) return true;
  return header.side_height == 1;
}

// How many clusters' shares make up a result, from unit 0's header of it.
inline std::uint32_t ClustersHolding(const FuncHeader& first_unit_header, bool is_multi_unit) {
  return is_multi_unit && !HeldWholeByEveryCluster(first_unit_header) ? CLUSTERS : 1;
}

// Floats of one cluster's share, stored pixels of its rows, compact.
inline std::uint64_t ShareFloats(const FuncHeader& header) {
  return saturating::Multiply(header.height, header.side_width, GatheredPixelOf(header).stored);
}

// Floats of a result gathered compactly; `header_of(k)` is the k-th
// holding cluster's header of the function (in a single-unit model, the
// unit's own).
template <typename HeaderOf>
std::uint64_t GatheredFloats(HeaderOf&& header_of, bool is_multi_unit) {
  const std::uint32_t clusters = ClustersHolding(header_of(0u), is_multi_unit);
  std::uint64_t floats = 0;
  for (std::uint32_t k = 0; k < clusters; ++k)
    floats = saturating::Add(floats, ShareFloats(header_of(k)));
  return floats;
}

}  // namespace kova::ddr
