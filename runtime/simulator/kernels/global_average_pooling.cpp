#include "kernel_call.h"

namespace kova {

// Params: 0 source, 1 destination, 2 width, 3 height, 4 source line step,
// 5 channels, 6 multiplier. Sums pixel after pixel, line by line, so the
// rounding follows the board's order.
void GlobalAveragePooling(const KernelCall& call) {
  const float* source = call.Address(0);
  float* destination = call.Address(1);
  const std::uint32_t width = call.Count(2);
  const std::uint32_t height = call.Count(3);
  const std::uint32_t step = call.Count(4);
  const std::uint32_t channels = call.Count(5);
  const float multiplier = call.Float(6);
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
