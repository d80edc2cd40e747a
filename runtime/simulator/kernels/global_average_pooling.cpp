#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

// Sums pixel after pixel, line by line, so the rounding follows the
// board's order.
void GlobalAveragePooling(const KernelCall& call) {
  const auto params = ReadParams<GlobalAveragePoolingParams>(call.params);
  const StripView strip = StripViewOf(params);
  const float multiplier = params.multiplier.Value();
  for (std::uint32_t c = 0; c < strip.channels; ++c) {
    float sum = 0.0f;
    for (std::uint32_t y = 0; y < strip.height; ++y) {
      const float* line = strip.source + y * strip.source_line;
      for (std::uint32_t x = 0; x < strip.width; ++x) sum += line[std::size_t{x} * strip.channels + c];
    }
    strip.destination[c] = multiplier * sum;
  }
}

}  // namespace kova
