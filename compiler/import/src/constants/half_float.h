#pragma once

#include <cstdint>

// IEEE 754 binary16 to binary32, exact for every value, subnormals included.
float HalfToFloat(std::uint16_t half);
