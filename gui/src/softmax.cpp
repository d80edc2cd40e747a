/*
 * Computes a numerically stable softmax over a float array.
 */
#include "softmax.h"

#include <algorithm>
#include <cmath>

namespace kova::gui {

std::vector<float> softmax(const float* values, std::size_t count) {
  std::vector<float> probabilities(count);
  if (count == 0) return probabilities;
  // Subtracting the largest value keeps every exponent at or below 0, so exp cannot overflow; the
  // division is done by subtracting log(sum).
  const float largest = *std::max_element(values, values + count);
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += std::exp(values[i] - largest);
  const double logSum = std::log(sum);
  for (std::size_t i = 0; i < count; ++i)
    probabilities[i] =
        static_cast<float>(std::exp(static_cast<double>(values[i] - largest) - logSum));
  return probabilities;
}

}  // namespace kova::gui
