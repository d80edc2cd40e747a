/*
 * Runs a 3x3 depthwise convolution with one stride in both directions over a batch of output lines
 * of interleaved channels. It adds optional per-channel biases, then scales negatives by a single
 * factor and by optional per-channel slopes. DepthwiseWindows is written once over a lane type,
 * and the two entry points below instantiate it with 4-float and 8-float runs.
 */
#include "channel_kernels.h"
#include "kova/vector_core_params.h"
#include "lanes.h"

namespace kova {

namespace {

using lanes::Load;
using lanes::Store;

// The host needs none of the scratch banks the board uses. Each output
// pixel's channels, a run of lanes at a time, sum their nine products in
// window order in registers.
template <typename Lanes>
[[gnu::always_inline]] inline void DepthwiseWindows(const KernelCall& call) {
  constexpr std::uint32_t kSide = 3;
  const auto params = ReadParams<DepthwiseConvolutionParams>(call.params);
  const float* source = params.batch.source.Value();
  float* destination = params.batch.destination.Value();
  const std::uint32_t source_step = params.batch.source_step.Value();
  const std::uint32_t channels = params.batch.channels.Value();
  const std::uint32_t width = params.batch.width.Value();
  const std::uint32_t lines = params.batch.lines.Value();
  const std::uint32_t destination_step = params.batch.destination_step.Value();
  const std::uint32_t stride = params.stride.Value();
  const float negative_scale = params.negative_scale.Value();
  const float* weights = params.weights.Value();
  const float* biases = params.biases.Value();
  const float* slopes = params.slopes.Value();

  // Floats from one source line to the next: source_step counts pixels, and destination_step below
  // does the same.
  const std::size_t line_step = std::size_t{source_step} * channels;
  for (std::uint32_t r = 0; r < lines; ++r) {
    float* out_line = destination + std::size_t{r} * destination_step * channels;
    const float* window_line = source + std::size_t{r} * stride * line_step;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* corner = window_line + std::size_t{x} * stride * channels;
      float* out = out_line + std::size_t{x} * channels;
      lanes::ForEachRun<Lanes>(channels, [&]<typename V>(std::size_t c) {
        V sum{};
        for (std::uint32_t ky = 0; ky < kSide; ++ky) {
          for (std::uint32_t kx = 0; kx < kSide; ++kx) {
            // The weights are stored by window position first, so channel c's nine weights sit at
            // c, channels+c, up to 8*channels+c.
            const std::size_t k = ky * kSide + kx;
            sum += Load<V>(corner + ky * line_step + kx * channels + c) *
                   Load<V>(weights + k * channels + c);
          }
        }
        if (biases != nullptr) sum += Load<V>(biases + c);
        // The single factor comes before the slopes, so a negative sum is multiplied by both when
        // slopes are given.
        sum = lanes::ScaleNegatives(sum, negative_scale);
        if (slopes != nullptr) sum = lanes::ScaleNegatives(sum, slopes + c);
        Store(out + c, sum);
      });
    }
  }
}

}  // namespace

void DepthwiseConvolutionBaseline(const KernelCall& call) {
  DepthwiseWindows<lanes::BaselineLanes>(call);
}
KOVA_AVX2_BUILD void DepthwiseConvolutionAvx2(const KernelCall& call) {
  DepthwiseWindows<lanes::Avx2Lanes>(call);
}

}  // namespace kova
