#pragma once

#include <vector>

namespace kova::testing {

// How a run's output is held against a float64 reference.
enum class Compare {
  kExact,         // values moved or picked, not computed: bit for bit
  kAccumulating,  // sums and transcendental functions: rtol 1e-4 plus atol 1e-4 x max|reference|
};

// Stops at the first element out of bounds.
void ExpectMatchesReference(const std::vector<float>& output, const std::vector<float>& reference,
                            Compare compare);

// Every element within `tolerance` of the expected one; 0 asks for
// equality. Stops at the first element out of bounds.
void ExpectWithin(const std::vector<float>& output, const std::vector<float>& expected,
                  float tolerance);

}  // namespace kova::testing
