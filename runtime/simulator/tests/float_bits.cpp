/*
 * Helpers for bit-exact float checks: MixedValues draws a seeded, repeatable mix, and
 * ExpectSameBits compares bit patterns, so -0 and 0 differ while NaNs with different payloads
 * match.
 */
#include "float_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace kova::testing {

std::vector<float> MixedValues(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-12, 12);
  const float specials[] = {-0.0f, 0.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e-40f};
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    // About one draw in 499 picks one of the five specials; the rest are a mantissa in [-1, 1)
    // scaled by 2 to a power from -12 to 12.
    values[i] = random() % 499 == 0 ? specials[random() % 5]
                                    : std::ldexp(mantissa(random), exponent(random));
  }
  return values;
}

void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& expected,
                    const char* what) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(got[i]) && std::isnan(expected[i])) continue;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
        << what << " at " << i << ": " << got[i] << " instead of " << expected[i];
  }
}

}  // namespace kova::testing
