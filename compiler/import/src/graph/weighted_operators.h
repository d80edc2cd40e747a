#pragma once

#include <string>

// The operators whose second operand is a weight tensor, the layers that
// fold a bias, batch normalization and activation after them.
inline bool TakesWeights(const std::string& op) {
  return op == "Conv" || op == "ConvTranspose" || op == "Gemm" || op == "MatMul";
}
