/*
 * Copies a strip of channel-interleaved floats to its destination one run at a time, then hands
 * each copied run to ApplyPRelu in place, with per-channel slopes.
 */
#include "kernel_call.h"
#include "strip.h"

namespace kova {

void PRelu(const KernelCall& call) {
  const auto params = ReadParams<PReluParams>(call.params);
  const float* slopes = params.slopes.Value();
  const StripView strip = StripViewOf(params);
  ForEachRun(strip, [&](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = source[i];
    ApplyPRelu(destination, count, slopes, strip.channels);
  });
}

}  // namespace kova
