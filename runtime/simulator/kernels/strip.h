#pragma once

#include <cstddef>
#include <cstdint>

#include "kova/vector_core_params.h"

namespace kova {

// A vertical strip of a tensor as the element-wise kernels see it: `width`
// pixels of `channels` floats per line, `height` lines, line steps in
// pixels.
struct Strip {
  const float* source;
  float* destination;
  std::uint32_t width, height, source_step, destination_step, channels;
};

// Calls run(source, destination, floats) once per line, or once for the
// whole strip when both tensors are stored without gaps. Every run starts
// on a pixel boundary, so element i of a run has channel i % channels.
template <typename Run>
void ForEachRun(const Strip& strip, Run run) {
  const std::size_t line_floats = std::size_t{strip.width} * strip.channels;
  if (strip.source_step == strip.width && strip.destination_step == strip.width) {
    run(strip.source, strip.destination, line_floats * strip.height);
    return;
  }
  for (std::uint32_t y = 0; y < strip.height; ++y) {
    run(strip.source + std::size_t{y} * strip.source_step * strip.channels,
        strip.destination + std::size_t{y} * strip.destination_step * strip.channels, line_floats);
  }
}

inline Strip StripOf(const StripParams& p) {
  return {p.source.Value(),      p.destination.Value(),      p.width.Value(),   p.height.Value(),
          p.source_step.Value(), p.destination_step.Value(), p.channels.Value()};
}

// Negative values times m; m = 1 leaves everything as it is.
inline void ScaleNegatives(float* data, std::size_t count, float m) {
  if (m == 1.0f) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] < 0.0f) data[i] *= m;
  }
}

// Negative values of channel c times slopes[c]; data starts on a pixel.
inline void ApplyPRelu(float* data, std::size_t count, const float* slopes, std::uint32_t channels) {
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] < 0.0f) data[i] *= slopes[i % channels];
  }
}

}  // namespace kova
