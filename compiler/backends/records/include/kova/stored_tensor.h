#pragma once

// How a tensor lies in a cluster's DDR window: pixel after pixel, each
// pixel's channels rounded up to an even number of floats. Callers hand in
// and get back the channels alone for an odd depth.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kova {

// Floats per pixel as stored: the depth rounded up to even.
constexpr std::uint64_t AlignedDepth(std::uint32_t depth) {
  return (std::uint64_t{depth} + 1) / 2 * 2;
}

// Copies `pixels` stored pixels into `delivered`, without the float of
// padding that each pixel of an odd depth carries.
inline void CopyWithoutPixelPadding(const float* stored, float* delivered, std::size_t pixels,
                                    std::uint32_t depth) {
  if (depth % 2 == 0) {
    std::memcpy(delivered, stored, pixels * depth * sizeof(float));
    return;
  }
  const std::uint64_t stride = AlignedDepth(depth);
  for (std::size_t p = 0; p < pixels; ++p) {
    std::memcpy(delivered + p * depth, stored + p * stride, depth * sizeof(float));
  }
}

}  // namespace kova
