#include <vector>

#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

namespace {

// The two outputs between a value v and its neighbours on either side.
inline float Blend(float neighbour, float v) { return neighbour * 0.25f + (v * 3.0f) * 0.25f; }

}  // namespace

// The source has a one-pixel border all round (copies of its edges, placed
// by the dispatcher); the result has twice the width and height. Across
// first, into scratch lines that include the border lines, then down.
void ResizeLinearHalfPixel2(const KernelCall& call) {
  const auto [source, destination, width, height, channels, source_line, destination_line] =
      StripViewOf(ReadParams<StripParams>(call.params));
  const std::size_t scratch_line = 2 * std::size_t{width} * channels;

  std::vector<float> scratch(scratch_line * (std::size_t{height} + 2));
  for (std::uint32_t row = 0; row < height + 2; ++row) {
    const float* line =
        source + (static_cast<std::ptrdiff_t>(row) - 1) * static_cast<std::ptrdiff_t>(source_line);
    float* out = scratch.data() + row * scratch_line;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* v = line + std::size_t{x} * channels;
      const float* left = v - channels;
      const float* right = v + channels;
      for (std::uint32_t k = 0; k < channels; ++k) {
        out[2 * std::size_t{x} * channels + k] = Blend(left[k], v[k]);
        out[(2 * std::size_t{x} + 1) * channels + k] = Blend(right[k], v[k]);
      }
    }
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* above = scratch.data() + std::size_t{y} * scratch_line;
    const float* middle = above + scratch_line;
    const float* below = middle + scratch_line;
    float* top = destination + 2 * std::size_t{y} * destination_line;
    float* bottom = top + destination_line;
    for (std::size_t i = 0; i < scratch_line; ++i) {
      top[i] = Blend(above[i], middle[i]);
      bottom[i] = Blend(below[i], middle[i]);
    }
  }
}

}  // namespace kova
