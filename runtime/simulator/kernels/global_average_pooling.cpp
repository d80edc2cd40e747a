#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

// Sums pixel after pixel, line by line, so the rounding follows the
// board's order.
void GlobalAveragePooling(const KernelCall& call) {
  const auto params = ReadParams<GlobalAveragePoolingParams>(call.params);
  const float* source = params.source.Value();
  float* destination = params.destination.Value();
  const std::uint32_t width = params.width.Value();
  const std::uint32_t height = params.height.Value();
  const std::uint32_t step = params.source_step.Value();
  const std::uint32_t channels = params.channels.Value();
  const float multiplier = params.multiplier.Value();
  for (std::uint32_t c = 0; c < channels; ++c) {
    float sum = 0.0f;
    for (std::uint32_t y = 0; y < height; ++y) {
      const float* line = source + std::size_t{y} * step * channels;
      for (std::uint32_t x = 0; x < width; ++x) sum += line[std::size_t{x} * channels + c];
    }
    destination[c] = multiplier * sum;
  }
}

}  // namespace kova
