#pragma once

// A filter's weights and bias as the board takes them: folded with the
// batch normalization the reader attached to the node, when it has one.

#include <cstdint>

#include "onnx_node.h"

namespace kova::qb3340 {

class FilterFold {
 public:
  FilterFold(const onnx_node& node, std::int32_t filter);

  float Weight(float weight) const;
  float Bias() const { return bias_; }

 private:
  bool folded_ = false;
  double gamma_ = 1.0;
  double root_ = 1.0;  // sqrt(variance + epsilon)
  float bias_ = 0.0f;
};

// Whether the block writes a bias: the node has one, or a folded batch
// normalization makes one.
inline bool WritesBias(const onnx_node& node) {
  return node.bias_number != 0 || node.bn_number != 0;
}

}  // namespace kova::qb3340
