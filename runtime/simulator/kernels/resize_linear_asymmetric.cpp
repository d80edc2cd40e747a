#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

// The dispatcher has extended the source by a column on the right and a
// line at the bottom, so every pixel has its three neighbours.
void ResizeLinearAsymmetric2(const KernelCall& call) {
  const auto params = ReadParams<StripParams>(call.params);
  const float* source = params.source.Value();
  float* destination = params.destination.Value();
  const std::uint32_t width = params.width.Value();
  const std::uint32_t height = params.height.Value();
  const std::uint32_t channels = params.channels.Value();
  const std::size_t source_line = std::size_t{params.source_step.Value()} * channels;
  const std::size_t destination_line = std::size_t{params.destination_step.Value()} * channels;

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
