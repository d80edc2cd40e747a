#include "kernel_call.h"
#include "kova/dense_share.h"
#include "strip.h"

namespace kova {

void Dense(const KernelCall& call) {
  const auto params = ReadParams<DenseParams>(call.params);
  const float* input = params.input.Value();
  float* output = params.output.Value();
  const float* weights = params.weights.Value();
  const float* biases = params.biases.Value();
  const float* slopes = params.slopes.Value();
  const std::uint32_t inputs = params.inputs.Value();
  const std::uint32_t outputs = params.outputs.Value();
  const float negative_scale = params.negative_scale.Value();
  const std::uint32_t row = ddr::DenseFilterBlock(outputs);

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
