#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

// The dispatcher has extended the source by a column on the right and a
// line at the bottom, so every pixel has its three neighbours.
void ResizeLinearAsymmetric2(const KernelCall& call) {
  const auto [source, destination, width, height, channels, source_line, destination_line] =
      StripViewOf(ReadParams<StripParams>(call.params));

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
