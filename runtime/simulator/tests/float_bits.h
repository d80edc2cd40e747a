#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova::testing {

// Values of mixed magnitude, so a changed order of additions changes bits;
// a few of them signed zeros, infinities, NaNs and a subnormal.
std::vector<float> MixedValues(std::size_t count, std::uint32_t seed);

// Bit for bit, except that any NaN stands for any other: which operand's
// NaN an addition passes on is the compiler's choice. Stops at the first
// difference.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& expected,
                    const char* what);

}  // namespace kova::testing
