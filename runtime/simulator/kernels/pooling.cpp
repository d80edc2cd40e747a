#include "kernel_call.h"
#include "strip.h"

namespace kova {

namespace {

struct PoolingWindow {
  const float* source;
  float* destination;
  std::uint32_t source_step, channels, width, lines, destination_step;
  std::uint32_t kernel_width, kernel_height, stride_width, stride_height;
  float negative_scale;

  explicit PoolingWindow(const PoolingParams& p)
      : source(p.batch.source.Value()), destination(p.batch.destination.Value()),
        source_step(p.batch.source_step.Value()), channels(p.batch.channels.Value()), width(p.batch.width.Value()),
        lines(p.batch.lines.Value()), destination_step(p.batch.destination_step.Value()),
        kernel_width(p.kernel_width.Value()), kernel_height(p.kernel_height.Value()),
        stride_width(p.stride_width.Value()), stride_height(p.stride_height.Value()),
        negative_scale(p.negative_scale.Value()) {}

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
  const PoolingWindow window(ReadParams<PoolingParams>(call.params));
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
  const PoolingWindow window(ReadParams<PoolingParams>(call.params));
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
