#include "kernel_call.h"

namespace kova {

// Params: 0 source, 1 destination, 2 source width, 3 source height,
// 4 source line step, 5 destination line step (pixels), 6 channels. The
// dispatcher has extended the source by a column on the right and a line
// at the bottom, so every pixel has its three neighbours.
void ResizeLinearAsymmetric2(const KernelCall& call) {
  const float* source = call.Address(0);
  float* destination = call.Address(1);
  const std::uint32_t width = call.Count(2);
  const std::uint32_t height = call.Count(3);
  const std::size_t source_line = std::size_t{call.Count(4)} * call.Count(6);
  const std::size_t destination_line = std::size_t{call.Count(5)} * call.Count(6);
  const std::uint32_t channels = call.Count(6);

  for (std::uint32_t y = 0; y < height; ++y) {
    const float* line = source + y * source_line;
    float* upper = destination + 2 * std::size_t{y} * destination_line;
    float* lower = upper + destination_line;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* a = line + std::size_t{x} * channels;
      const float* b = a + channels;
      const float* c = a + source_line;
      const float* d = c + channels;
      float* out = upper + 2 * std::size_t{x} * channels;
      float* out_below = lower + 2 * std::size_t{x} * channels;
      for (std::uint32_t k = 0; k < channels; ++k) {
        out[k] = a[k];
        out[channels + k] = (b[k] + a[k]) * 0.5f;
        out_below[k] = (c[k] + a[k]) * 0.5f;
        out_below[channels + k] = ((b[k] + a[k]) + c[k] + d[k]) * 0.25f;
      }
    }
  }
}

}  // namespace kova
