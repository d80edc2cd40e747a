#pragma once

// How a QB3340-family tensor lies in board memory, and on the host where the
// engine is emulated: C planes; a row holds even(W) floats, of which the
// first W are data; a plane holds round64(even(W) · H) + 64 floats. A 1 x 1
// tensor (a dense or global-average result, a convolution or pooling down to
// one pixel, a network input of one pixel) is one vector: its C values lie
// one after another.
//
// Sizes are counted in 64 bits: signed when the caller's values are (a
// record's 32-bit words, which the compiler checks before it narrows them),
// unsigned otherwise.
//
// Standard headers only.

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace kova::qb3340 {

template <std::integral... T>
using Count = std::conditional_t<(std::is_signed_v<T> && ...), std::int64_t, std::uint64_t>;

// Whether a tensor of this width and height is one vector of its channels.
constexpr bool IsVector(std::int64_t width, std::int64_t height) {
  return width == 1 && height == 1;
}

template <std::integral T>
constexpr Count<T> Even(T x) {
  const Count<T> n = x;
  return n + (n & 1);
}
template <std::integral T>
constexpr Count<T> Round64(T x) {
  const Count<T> n = x;
  return (n + 63) / 64 * 64;
}
// Floats from the start of one plane to the start of the next.
template <std::integral W, std::integral H>
constexpr Count<W, H> PlaneFloats(W width, H height) {
  return Round64(Even(Count<W, H>(width)) * Count<W, H>(height)) + 64;
}
static_assert(PlaneFloats(5u, 3u) * 2 == 256 && PlaneFloats(5, 3) * 2 == 256);
// Floats from the start of one channel to the start of the next.
template <std::integral W, std::integral H>
constexpr Count<W, H> ChannelStride(W width, H height) {
  return IsVector(width, height) ? 1 : PlaneFloats(width, height);
}

}  // namespace kova::qb3340
