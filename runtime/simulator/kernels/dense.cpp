#include <algorithm>

#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Params: 0 input vector, 1 output, 2 weights, 3 biases, 4 slopes (0 =
// absent), 5 input length n, 6 outputs m, 7 negative scale. Weights are
// stored input by input, max(m, 8) floats each.
void Dense(const KernelCall& call) {
  const float* input = call.Address(0);
  float* output = call.Address(1);
  const float* weights = call.Address(2);
  const float* biases = call.OptionalAddress(3);
  const float* slopes = call.OptionalAddress(4);
  const std::uint32_t inputs = call.Count(5);
  const std::uint32_t outputs = call.Count(6);
  const float negative_scale = call.Float(7);
  const std::uint32_t row = std::max(outputs, MIN_DENSE_FILTERS);

  for (std::uint32_t o = 0; o < outputs; ++o) {
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < inputs; ++i) sum += input[i] * weights[std::size_t{i} * row + o];
    if (biases != nullptr) sum += biases[o];
    output[o] = sum;
  }
  ScaleNegatives(output, outputs, negative_scale);
  if (slopes != nullptr) {
    for (std::uint32_t o = 0; o < outputs; ++o) {
      if (output[o] < 0.0f) output[o] *= slopes[o];
    }
  }
}

}  // namespace kova
