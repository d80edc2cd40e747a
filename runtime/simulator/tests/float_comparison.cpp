/*
 * Holds outputs to expectations element by element with assertions, so the first element out of
 * bounds ends the check.
 */
#include "float_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kova::testing {

void ExpectMatchesReference(const std::vector<float>& output, const std::vector<float>& reference,
                            Compare compare) {
  ASSERT_EQ(output.size(), reference.size());
  // The absolute part of the accumulating tolerance scales with the largest reference magnitude:
  // with that at 10, an element of 2 may be off by 0.0012.
  double largest = 0.0;
  for (float value : reference) largest = std::max(largest, std::fabs(double{value}));
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (compare == Compare::kExact) {
      ASSERT_EQ(output[i], reference[i]) << "element " << i;
    } else {
      ASSERT_NEAR(output[i], reference[i], 1e-4 * std::fabs(double{reference[i]}) + 1e-4 * largest)
          << "element " << i;
    }
  }
}

void ExpectWithin(const std::vector<float>& output, const std::vector<float>& expected,
                  float tolerance) {
  ASSERT_EQ(output.size(), expected.size());
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Zero tolerance compares with ASSERT_EQ instead of a zero-width ASSERT_NEAR.
    if (tolerance == 0.0f) {
      ASSERT_EQ(output[i], expected[i]) << "element " << i;
    } else {
      ASSERT_NEAR(output[i], expected[i], tolerance) << "element " << i;
    }
  }
}

}  // namespace kova::testing
