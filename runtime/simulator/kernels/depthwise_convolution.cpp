#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Params: 0 source, 1 destination, 2 source line step, 3 channels,
// 4 output width, 5 output lines, 6 destination line step, 7 stride,
// 8 negative scale, 9 weights (9 pixels of `channels` floats), 10 biases,
// 11 slopes (0 = absent). 12 and 13 name scratch banks the host does not
// need.
void DepthwiseConvolution(const KernelCall& call) {
  constexpr std::uint32_t kSide = 3;
  const float* source = call.Address(0);
  float* destination = call.Address(1);
  const std::uint32_t source_step = call.Count(2);
  const std::uint32_t channels = call.Count(3);
  const std::uint32_t width = call.Count(4);
  const std::uint32_t lines = call.Count(5);
  const std::uint32_t destination_step = call.Count(6);
  const std::uint32_t stride = call.Count(7);
  const float negative_scale = call.Float(8);
  const float* weights = call.Address(9);
  const float* biases = call.OptionalAddress(10);
  const float* slopes = call.OptionalAddress(11);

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
