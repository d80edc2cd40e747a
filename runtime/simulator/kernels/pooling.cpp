#include "kernel_call.h"
#include "strip.h"

namespace kova {

namespace {

// Params: 0 source, 1 destination, 2 source line step, 3 channels,
// 4 output width, 5 output lines, 6 destination line step, 7 kernel width,
// 8 kernel height, 9 stride width, 10 stride height, 11 negative scale.
struct PoolingWindow {
  const float* source;
  float* destination;
  std::uint32_t source_step, channels, width, lines, destination_step;
  std::uint32_t kernel_width, kernel_height, stride_width, stride_height;
  float negative_scale;

  explicit PoolingWindow(const KernelCall& call)
      : source(call.Address(0)), destination(call.Address(1)), source_step(call.Count(2)),
        channels(call.Count(3)), width(call.Count(4)), lines(call.Count(5)),
        destination_step(call.Count(6)), kernel_width(call.Count(7)), kernel_height(call.Count(8)),
        stride_width(call.Count(9)), stride_height(call.Count(10)), negative_scale(call.Float(11)) {}

  const float* Pixel(std::uint32_t y, std::uint32_t x) const {
    return source + (std::size_t{y} * source_step + x) * channels;
  }

  // Calls reduce(window pixel, output pixel, first) over each window in
  // line order, then scales the negatives of each output line.
  template <typename Reduce, typename Finish>
  void Walk(Reduce reduce, Finish finish) const {
    for (std::uint32_t r = 0; r < lines; ++r) {
      float* out_line = destination + std::size_t{r} * destination_step * channels;
      for (std::uint32_t x = 0; x < width; ++x) {
        float* out = out_line + std::size_t{x} * channels;
        bool first = true;
        for (std::uint32_t ky = 0; ky < kernel_height; ++ky) {
          for (std::uint32_t kx = 0; kx < kernel_width; ++kx) {
            reduce(Pixel(r * stride_height + ky, x * stride_width + kx), out, first);
            first = false;
          }
        }
        finish(out);
      }
      ScaleNegatives(out_line, std::size_t{width} * channels, negative_scale);
    }
  }
};

}  // namespace

void AveragePooling(const KernelCall& call) {
  const PoolingWindow window(call);
  const float area = static_cast<float>(window.kernel_width * window.kernel_height);
  const std::uint32_t channels = window.channels;
  window.Walk(
      [channels](const float* pixel, float* out, bool first) {
        for (std::uint32_t c = 0; c < channels; ++c) out[c] = (first ? 0.0f : out[c]) + pixel[c];
      },
      [channels, area](float* out) {
        for (std::uint32_t c = 0; c < channels; ++c) out[c] /= area;
      });
}

void MaxPooling(const KernelCall& call) {
  const PoolingWindow window(call);
  const std::uint32_t channels = window.channels;
  window.Walk(
      [channels](const float* pixel, float* out, bool first) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          if (first || pixel[c] > out[c]) out[c] = pixel[c];
        }
      },
      [](float*) {});
}

}  // namespace kova
