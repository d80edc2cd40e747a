#pragma once

#include <cstddef>
#include <cstdint>

#include "kova/vector_core_params.h"
#include "lanes.h"

namespace kova {

// Calls run(source, destination, floats) once per line, or once for the
// whole strip when both tensors are stored without gaps. Every run starts
// on a pixel boundary, so element i of a run has channel i % channels.
template <typename Run>
void ForEachRun(const StripView& strip, Run run) {
  const std::size_t line_floats = std::size_t{strip.width} * strip.channels;
  if (strip.source_line == line_floats && strip.destination_line == line_floats) {
    run(strip.source, strip.destination, line_floats * strip.height);
    return;
  }
  for (std::uint32_t y = 0; y < strip.height; ++y) {
    run(strip.source + y * strip.source_line, strip.destination + y * strip.destination_line,
        line_floats);
  }
}

// Negative values times m; m = 1 leaves everything as it is.
template <typename Lanes = lanes::BaselineLanes>
inline void ScaleNegatives(float* data, std::size_t count, float m) {
  if (m == 1.0f) return;
  lanes::ForEachRun<Lanes>(count, [&]<typename V>(std::size_t i) {
    lanes::Store(data + i, lanes::ScaleNegatives(lanes::Load<V>(data + i), m));
  });
}

// Negative values of channel c times slopes[c]; data starts on a pixel.
template <typename Lanes = lanes::BaselineLanes>
inline void ApplyPRelu(float* data, std::size_t count, const float* slopes,
                       std::uint32_t channels) {
  lanes::ForEachPixelRun<Lanes>(count, channels, [&]<typename V>(std::size_t i, std::size_t c) {
    lanes::Store(data + i, lanes::ScaleNegatives(lanes::Load<V>(data + i), slopes + c));
  });
}

}  // namespace kova
