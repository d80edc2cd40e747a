#include "kernel_call.h"
#include "strip.h"

namespace kova {

// The host needs none of the scratch banks the board uses.
void DepthwiseConvolution(const KernelCall& call) {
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

  for (std::uint32_t r = 0; r < lines; ++r) {
    float* out_line = destination + std::size_t{r} * destination_step * channels;
    for (std::uint32_t x = 0; x < width; ++x) {
      float* out = out_line + std::size_t{x} * channels;
      for (std::uint32_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (std::uint32_t ky = 0; ky < kSide; ++ky) {
          const float* line = source + std::size_t{r * stride + ky} * source_step * channels;
          for (std::uint32_t kx = 0; kx < kSide; ++kx) {
            const std::size_t k = ky * kSide + kx;
            sum += line[std::size_t{x * stride + kx} * channels + c] * weights[k * channels + c];
          }
        }
        out[c] = biases != nullptr ? sum + biases[c] : sum;
      }
    }
    const std::size_t count = std::size_t{width} * channels;
    ScaleNegatives(out_line, count, negative_scale);
    if (slopes != nullptr) ApplyPRelu(out_line, count, slopes, channels);
  }
}

}  // namespace kova
