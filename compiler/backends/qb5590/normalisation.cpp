/*
 * Without batch normalisation (bn_number 0) the factors stay at 1 and 0. Otherwise each channel
 * reads the node's arrays, and root is sqrt(variance + epsilon).
 */
#include "qb5590/normalisation.h"

#include <cmath>

namespace kova::qb5590 {

Normalisation::Normalisation(const onnx_node& node, std::uint32_t outputs)
    : gamma(outputs, 1.0f), root(outputs, 1.0f), mean(outputs, 0.0f), beta(outputs, 0.0f) {
  if (node.bn_number == 0) return;
  for (std::uint32_t o = 0; o < outputs; ++o) {
    gamma[o] = node.bn_scale[o];
    root[o] = std::sqrt(node.bn_variance[o] + node.bn_epsilon);
    mean[o] = node.bn_mean[o];
    beta[o] = node.bn_bias[o];
  }
}

}  // namespace kova::qb5590
