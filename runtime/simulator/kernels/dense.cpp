#include "channel_kernels.h"
#include "kova/dense_share.h"
#include "kova/vector_core_params.h"
#include "lanes.h"

namespace kova {

namespace {

using lanes::Load;

// A run of outputs at a time: the weights of one input for all outputs lie
// side by side, so each input's products for the run are one load, and
// every output still sums its products in input order.
template <typename Lanes>
[[gnu::always_inline]] inline void DenseOutputs(const KernelCall& call) {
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

  lanes::ForEachRun<Lanes>(outputs, [&]<typename V>(std::size_t o) {
    V sum{};
    for (std::uint32_t i = 0; i < inputs; ++i)
      sum += input[i] * Load<V>(weights + std::size_t{i} * row + o);
    if (biases != nullptr) sum += Load<V>(biases + o);
    sum = lanes::ScaleNegatives(sum, negative_scale);
    if (slopes != nullptr) sum = lanes::ScaleNegatives(sum, slopes + o);
    lanes::Store(output + o, sum);
  });
}

}  // namespace

void DenseBaseline(const KernelCall& call) { DenseOutputs<lanes::BaselineLanes>(call); }
KOVA_AVX2_BUILD void DenseAvx2(const KernelCall& call) { DenseOutputs<lanes::Avx2Lanes>(call); }

}  // namespace kova
