#pragma once

#include <cstddef>
#include <vector>

namespace kova::gui {

// Probabilities of count values: exponentials of single precision summed in
// double, the result of each value rounded to float. Empty for no values.
std::vector<float> softmax(const float* values, std::size_t count);

}  // namespace kova::gui
