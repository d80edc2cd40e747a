#include "channel_kernels.h"
#include "kova/vector_core_params.h"
#include "lanes.h"

namespace kova {

namespace {

using lanes::Load;
using lanes::Store;

struct PoolingWindow {
  const float* source;
  float* destination;
  std::uint32_t source_step, channels, width, lines, destination_step;
  std::uint32_t kernel_width, kernel_height, stride_width, stride_height;
  float negative_scale;

  explicit PoolingWindow(const PoolingParams& p)
      : source(p.batch.source.Value()),
        destination(p.batch.destination.Value()),
        source_step(p.batch.source_step.Value()),
        channels(p.batch.channels.Value()),
        width(p.batch.width.Value()),
        lines(p.batch.lines.Value()),
        destination_step(p.batch.destination_step.Value()),
        kernel_width(p.kernel_width.Value()),
        kernel_height(p.kernel_height.Value()),
        stride_width(p.stride_width.Value()),
        stride_height(p.stride_height.Value()),
        negative_scale(p.negative_scale.Value()) {}

  // Every output pixel's channels, a run of lanes at a time, held in
  // registers while the window is read in line order: pool.Start takes the
  // first window pixel, pool.Add each later one, pool.Finish the result
  // before its negatives are scaled.
  template <typename Lanes, typename Pool>
  [[gnu::always_inline]] void Walk(Pool pool) const {
    const std::size_t pixel_step = channels;
    const std::size_t line_step = std::size_t{source_step} * channels;
    for (std::uint32_t r = 0; r < lines; ++r) {
      float* out_line = destination + std::size_t{r} * destination_step * channels;
      const float* window_line = source + std::size_t{r} * stride_height * line_step;
      for (std::uint32_t x = 0; x < width; ++x) {
        const float* corner = window_line + std::size_t{x} * stride_width * pixel_step;
        float* out = out_line + std::size_t{x} * channels;
        lanes::ForEachRun<Lanes>(channels, [&]<typename V>(std::size_t c) {
          V result = pool.Start(Load<V>(corner + c));
          for (std::uint32_t ky = 0; ky < kernel_height; ++ky) {
            const float* line = corner + ky * line_step + c;
            for (std::uint32_t kx = ky == 0 ? 1 : 0; kx < kernel_width; ++kx) {
              result = pool.Add(result, Load<V>(line + kx * pixel_step));
            }
          }
          Store(out + c, lanes::ScaleNegatives(pool.Finish(result), negative_scale));
        });
      }
    }
  }
};

// The sum starts from 0, so a window of -0 alone gives +0.
struct Sum {
  float area;
  template <typename V>
  V Start(V first) const {
    return V{} + first;
  }
  template <typename V>
  V Add(V sum, V value) const {
    return sum + value;
  }
  template <typename V>
  V Finish(V sum) const {
    return sum / area;
  }
};

// A later value replaces the greatest so far only when it is strictly
// greater, so the first of equal values (-0 before +0) and a NaN found
// first stay.
struct Greatest {
  template <typename V>
  V Start(V first) const {
    return first;
  }
  template <typename V>
  V Add(V greatest, V value) const {
    return value > greatest ? value : greatest;
  }
  template <typename V>
  V Finish(V greatest) const {
    return greatest;
  }
};

template <typename Lanes>
[[gnu::always_inline]] inline void AverageOverWindows(const KernelCall& call) {
  const PoolingWindow window(ReadParams<PoolingParams>(call.params));
  window.template Walk<Lanes>(Sum{static_cast<float>(window.kernel_width * window.kernel_height)});
}

template <typename Lanes>
[[gnu::always_inline]] inline void GreatestOverWindows(const KernelCall& call) {
  PoolingWindow(ReadParams<PoolingParams>(call.params)).template Walk<Lanes>(Greatest{});
}

}  // namespace

void AveragePoolingBaseline(const KernelCall& call) {
  AverageOverWindows<lanes::BaselineLanes>(call);
}
KOVA_AVX2_BUILD void AveragePoolingAvx2(const KernelCall& call) {
  AverageOverWindows<lanes::Avx2Lanes>(call);
}
void MaxPoolingBaseline(const KernelCall& call) { GreatestOverWindows<lanes::BaselineLanes>(call); }
KOVA_AVX2_BUILD void MaxPoolingAvx2(const KernelCall& call) {
  GreatestOverWindows<lanes::Avx2Lanes>(call);
}

}  // namespace kova
