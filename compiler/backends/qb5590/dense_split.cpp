/*
 * Splits a dense function's output channels between units and sizes each unit's weight block. A
 * single unit takes every channel when not in multi-unit mode or below MIN_DENSE_FILTERS. Counts
 * of 32 or more are shared nearly evenly over four units, and smaller counts are handed out
 * MIN_DENSE_FILTERS at a time, with the remainder going to the last unit.
 */
#include "qb5590/dense_split.h"

#include <algorithm>

#include <kova/dense_share.h>
#include <kova/memory_map.h>

namespace kova::qb5590 {

DenseSplit SplitDenseChannels(std::uint32_t outputs, bool multi_unit) {
  DenseSplit split{};
  if (!multi_unit || outputs < MIN_DENSE_FILTERS) {
    split.channels[0] = outputs;
  } else if (outputs >= 32) {
    for (std::uint32_t unit = 0; unit < 4; ++unit) {
      // The remainder goes to the lowest units, so 38 outputs give 10, 10, 9, 9.
      split.channels[unit] = outputs / 4 + (unit < outputs % 4 ? 1 : 0);
    }
    // Every unit but the last computes an even count.
    for (std::uint32_t unit = 0; unit < 3; ++unit) {
      // An odd count borrows one channel from the next unit, so 10, 10, 9, 9 becomes 10, 10, 10, 8
      // and the total is unchanged.
      if (split.channels[unit] % 2 == 1) {
        ++split.channels[unit];
        --split.channels[unit + 1];
      }
    }
  } else {
    std::uint32_t left = outputs;
    for (std::uint32_t unit = 0; unit < 4 && left > 0; ++unit) {
      split.channels[unit] = unit < 3 ? std::min(left, MIN_DENSE_FILTERS) : left;
      left -= split.channels[unit];
    }
  }
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    split.even[unit] = split.channels[unit] + split.channels[unit] % 2;
    // A unit without channels gets no block and adds nothing to total.
    split.block[unit] = split.even[unit] == 0 ? 0 : ddr::DenseFilterBlock(split.even[unit]);
    split.total += split.block[unit];
  }
  return split;
}

}  // namespace kova::qb5590
