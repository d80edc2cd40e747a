/*
 * Clears the sign bit of every float in the strip's runs, so -0.0 becomes 0.0 and a NaN keeps its
 * payload bits.
 */
#include <bit>
#include <cstdint>

#include "kernel_call.h"
#include "strip.h"

namespace kova {

void Abs(const KernelCall& call) {
  const StripView strip = StripViewOf(ReadParams<StripParams>(call.params));
  ForEachRun(strip, [](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      destination[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(source[i]) & 0x7fffffffu);
    }
  });
}

}  // namespace kova
