/*
 * Folds a node's batch normalization into one filter. The constructor works out the folded bias
 * and the scale, and Weight applies that scale to each weight.
 */
#include "qb3340/batch_norm_fold.h"

#include <cmath>

namespace kova::qb3340 {

FilterFold::FilterFold(const onnx_node& node, std::int32_t filter) {
  const double bias = node.bias_number != 0 ? node.bias[filter] : 0.0;
  if (node.bn_number == 0) {
    bias_ = static_cast<float>(bias);
    return;
  }
  folded_ = true;
  gamma_ = node.bn_scale[filter];
  root_ = std::sqrt(double{node.bn_variance[filter]} + node.bn_epsilon);
  // Example: bias 1, mean 3, gamma 2, root 4 and bn_bias 0.5 give (1-3)*2/4+0.5 = -0.5.
  bias_ = static_cast<float>((bias - node.bn_mean[filter]) * gamma_ / root_ + node.bn_bias[filter]);
}

float FilterFold::Weight(float weight) const {
  return folded_ ? static_cast<float>(weight * gamma_ / root_) : weight;
}

}  // namespace kova::qb3340
