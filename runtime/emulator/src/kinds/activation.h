#pragma once

// The activations a kind applies after its engine step: 1 ReLU, 2 leaky,
// 3 a slope per filter.

#include <cstdint>

namespace kova::emulator {

inline void ApplyActivation(float* values, std::uint64_t n, std::uint32_t kind, float slope) {
  if (kind == 1) {
    for (std::uint64_t i = 0; i < n; ++i) values[i] = values[i] < 0.0f ? 0.0f : values[i];
  } else if (kind == 2) {
    for (std::uint64_t i = 0; i < n; ++i)
      values[i] = values[i] < 0.0f ? values[i] * slope : values[i];
  }
}

// Filter j's value, when not above 0 (NaN too), times slopes[j].
inline void ApplyFilterSlopes(float* values, int n_filters, const float* slopes) {
  for (int j = 0; j < n_filters; ++j)
    values[j] = values[j] > 0.0f ? values[j] : values[j] * slopes[j];
}

}  // namespace kova::emulator
