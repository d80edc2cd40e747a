/*
 * Maps each float of a strip to source*multipliers[c]+adders[c] for its channel c, then passes
 * each run to ScaleNegatives with negative_scale.
 */
#include "kernel_call.h"
#include "strip.h"

namespace kova {

void Scale(const KernelCall& call) {
  const auto params = ReadParams<ScaleParams>(call.params);
  const float* multipliers = params.multipliers.Value();
  const float* adders = params.adders.Value();
  const float negative_scale = params.negative_scale.Value();
  const StripView strip = StripViewOf(params);
  const std::uint32_t channels = strip.channels;
  ForEachRun(strip, [&](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // The channel comes from the index within the run, so a run must start on a pixel; with 3
      // channels, i=4 uses channel 1.
      const std::size_t c = i % channels;
      destination[i] = source[i] * multipliers[c] + adders[c];
    }
    ScaleNegatives(destination, count, negative_scale);
  });
}

}  // namespace kova
