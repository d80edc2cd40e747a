#pragma once

// Arithmetic on sizes read from a model that cannot wrap: a sum or product
// too large for 64 bits becomes the largest value, which no window holds.

#include <cstdint>
#include <limits>

namespace kova::saturating {

inline constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  return a > kSaturated - b ? kSaturated : a + b;
}

constexpr std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

constexpr std::uint64_t Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return Multiply(Multiply(a, b), c);
}

}  // namespace kova::saturating
