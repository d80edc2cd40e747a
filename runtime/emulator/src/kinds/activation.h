#pragma once

// The activations a kind applies after its engine step: 1 ReLU, 2 leaky.

#include <cstdint>

namespace kova::emulator {

inline void ApplyActivation(float* values, std::uint64_t n, std::uint32_t kind, float slope) {
  if (kind == 1) {
    for (std::uint64_t i = 0; i < n; ++i) values[i] = values[i] < 0.0f ? 0.0f : values[i];
  } else if (kind == 2) {
    for (std::uint64_t i = 0; i < n; ++i) values[i] = values[i] < 0.0f ? values[i] * slope : values[i];
  }
}

}  // namespace kova::emulator
