#pragma once

// How a QB3340-family tensor lies in board memory, and on the host where the
// engine is emulated: C planes; a row holds even(W) floats, of which the
// first W are data; a plane holds round64(even(W) · H) + 64 floats. A 1 x 1
// tensor (a dense or global-average result, a convolution or pooling down to
// one pixel, a network input of one pixel) is one vector: its C values lie
// one after another.
//
// Standard headers only.

#include <cstdint>

namespace kova::qb3340 {

// Whether a tensor of this width and height is one vector of its channels.
constexpr bool IsVector(std::int64_t width, std::int64_t height) {
  return width == 1 && height == 1;
}

constexpr std::uint64_t Even(std::uint64_t x) { return x + x % 2; }
constexpr std::uint64_t Round64(std::uint64_t x) { return (x + 63) / 64 * 64; }
// Floats from the start of one plane to the start of the next.
constexpr std::uint64_t PlaneFloats(std::uint64_t width, std::uint64_t height) {
  return Round64(Even(width) * height) + 64;
}
static_assert(PlaneFloats(5, 3) * 2 == 256);
// Floats from the start of one channel to the start of the next.
constexpr std::uint64_t ChannelStride(std::uint64_t width, std::uint64_t height) {
  return IsVector(width, height) ? 1 : PlaneFloats(width, height);
}

}  // namespace kova::qb3340
