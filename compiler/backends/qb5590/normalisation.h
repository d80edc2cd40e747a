#pragma once

#include <cstdint>
#include <vector>

#include "onnx_node.h"

namespace kova::qb5590 {

// Batch normalisation folded into a weighted function, per output channel:
// weights w * gamma / root, biases (b - mean) * gamma / root + beta.
// Without one the factors change nothing.
class Normalisation {
 public:
  // The node's arrays must hold `outputs` values when bn_number is set.
  Normalisation(const onnx_node& node, std::uint32_t outputs);
  float Weight(std::uint32_t output, float weight) const {
    return weight * gamma[output] / root[output];
  }
  float Bias(std::uint32_t output, float bias) const {
    return (bias - mean[output]) * gamma[output] / root[output] + beta[output];
  }

 private:
  std::vector<float> gamma, root, mean, beta;
};

}  // namespace kova::qb5590
