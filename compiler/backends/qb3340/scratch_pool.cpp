/*
 * Replays the engine's scratch pool over the blocks in run order to find how high any output or
 * state reaches, and which block reaches there first. It first counts every source's links from
 * running blocks. It then takes each running block's output and its two states from a first-fit
 * pool. Once the last link to a source has been read, all of that source's pieces are given back,
 * but only after the reading block's own pieces are taken.
 */
#include "qb3340/scratch_pool.h"

#include <optional>

#include "kova/saturating.h"
#include "qb3340/first_fit_pool.h"

namespace kova::qb3340 {

PoolReach PoolPeak(std::span<const PoolBlock> blocks) {
  std::vector<std::int64_t> links_left(blocks.size(), 0);
  for (const PoolBlock& block : blocks) {
    if (!block.runs) continue;
    for (const std::int32_t source : block.reads) {
      if (source >= 0) ++links_left[static_cast<std::size_t>(source)];
    }
  }
  FirstFitPool pool;
  PoolReach reach;
  // Where each block's output and states lie.
  std::vector<std::vector<std::uint64_t>> placed(blocks.size());
  for (std::size_t at = 0; at < blocks.size(); ++at) {
    const PoolBlock& block = blocks[at];
    if (!block.runs) continue;
    for (const std::uint64_t floats :
         {block.output_floats, block.state_floats, block.state_floats}) {
      if (floats == 0) continue;
      const std::optional<std::uint64_t> offset = pool.Take(floats);
      const auto block_index = static_cast<std::int32_t>(at);
      // A failed Take returns at once with a saturated peak and the block that failed.
      if (!offset) return {saturating::kSaturated, block_index};
      // Strict > keeps the first block that reaches a height when a later one only ties it.
      if (pool.highest() > reach.peak) reach = {pool.highest(), block_index};
      placed[at].push_back(*offset);
    }
    for (const std::int32_t source : block.reads) {
      if (source < 0) continue;
      const auto from = static_cast<std::size_t>(source);
      // The last link read gives the output back, once.
      if (--links_left[from] != 0) continue;
      for (const std::uint64_t offset : placed[from]) pool.GiveBack(offset);
    }
  }
  return reach;
}

}  // namespace kova::qb3340
