#pragma once

#include <cstdint>

namespace kova::qb5590 {

// How a dense function's output channels are shared between the units.
struct DenseSplit {
  std::uint32_t channels[4];  // computed by each unit
  std::uint32_t even[4];      // rounded up to even
  std::uint32_t block[4];     // weight rows of each unit: 0, or at least 8
  std::uint32_t total;        // the sum of the blocks
};

DenseSplit SplitDenseChannels(std::uint32_t outputs, bool multi_unit);

}  // namespace kova::qb5590
