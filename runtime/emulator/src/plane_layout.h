#pragma once

// How a tensor lies on the host: C planes; a row holds even(W) floats, a
// plane round64(even(W) · H) + 64.

#include <cstdint>

namespace kova::emulator {

constexpr std::uint64_t Even(std::uint64_t x) { return x + x % 2; }
constexpr std::uint64_t Round64(std::uint64_t x) { return (x + 63) / 64 * 64; }
constexpr std::uint64_t PlaneFloats(std::uint64_t width, std::uint64_t height) {
  return Round64(Even(width) * height) + 64;
}
static_assert(PlaneFloats(5, 3) * 2 == 256);

}  // namespace kova::emulator
