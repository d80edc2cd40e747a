#pragma once

// How much of the scratch pool a network takes at its busiest moment. The
// engine takes a block's output from the pool just before the block runs
// and gives it back once every link that reads it has been read; an output
// nobody reads stays until the pass ends. The compiler refuses by this
// count, so it must follow the engine's links exactly, whatever the
// network's reader lists say.
//
// Standard headers only.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "kova/saturating.h"

namespace kova::qb3340 {

// A block as the pool sees it.
struct PoolBlock {
  // Floats its output takes of the pool (0 for a result, which lies in the
  // arena, and for a block that computes nothing).
  std::uint64_t taken = 0;
  // False for a block the engine never runs (a channel Concat, whose
  // readers read its sources in its place).
  bool runs = true;
  // The blocks whose outputs it reads, one entry per link as the engine
  // links them (a block read twice counts twice); -1 is the network input.
  std::vector<std::int32_t> reads;
};

// Floats taken at the busiest moment; blocks in run order, each reading
// only blocks before it.
inline std::uint64_t PoolPeak(std::span<const PoolBlock> blocks) {
  std::vector<std::int64_t> links_left(blocks.size(), 0);
  for (const PoolBlock& block : blocks) {
    if (!block.runs) continue;
    for (const std::int32_t source : block.reads) {
      if (source >= 0) ++links_left[static_cast<std::size_t>(source)];
    }
  }
  std::uint64_t live = 0, peak = 0;
  for (const PoolBlock& block : blocks) {
    if (!block.runs) continue;
    live = saturating::Add(live, block.taken);
    peak = std::max(peak, live);
    for (const std::int32_t source : block.reads) {
      if (source < 0) continue;
      const auto at = static_cast<std::size_t>(source);
      // The last link read gives the output back, once.
      if (--links_left[at] == 0 && live != saturating::kSaturated) live -= blocks[at].taken;
    }
  }
  return peak;
}

}  // namespace kova::qb3340
