#include <algorithm>
#include <cmath>

#include "kernel_call.h"
#include "strip.h"

namespace kova {

namespace {

// A bank holds this many floats; each scratch buffer is one bank.
constexpr std::size_t kPieceFloats = VXU_BANK_SIZE / sizeof(float);

}  // namespace

// Done in the board's steps (negate, exponentiate, add one, reciprocal)
// through two scratch banks, so rounding matches.
void Sigmoid(const KernelCall& call) {
  float* negated = call.core.Bank(2);
  float* exponentials = call.core.Bank(5);
  const StripView strip = StripViewOf(ReadParams<StripParams>(call.params));
  ForEachRun(strip, [&](const float* source, float* destination, std::size_t count) {
    for (std::size_t start = 0; start < count; start += kPieceFloats) {
      const std::size_t piece = std::min(kPieceFloats, count - start);
      for (std::size_t i = 0; i < piece; ++i) negated[i] = -source[start + i];
      for (std::size_t i = 0; i < piece; ++i) exponentials[i] = std::exp(negated[i]);
      for (std::size_t i = 0; i < piece; ++i) negated[i] = exponentials[i] + 1.0f;
      for (std::size_t i = 0; i < piece; ++i) destination[start + i] = 1.0f / negated[i];
    }
  });
}

}  // namespace kova
