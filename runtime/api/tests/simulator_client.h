#pragma once

// What the runtime's own tests need to drive board type 0 as a client does.

#include <cstdint>
#include <vector>

#include "kova.h"

namespace kova::testing {

// Abs over a 4 x 4 x 2 input: a frame of microseconds.
constexpr std::uint32_t kAbsFloats = 4 * 4 * 2;
std::vector<std::uint32_t> AbsModel(bool multi_unit = false);

// Twenty sigmoids over 128 x 128 x 4: a frame long enough to be caught
// running.
constexpr std::uint32_t kLongFrameFloats = 128 * 128 * 4;
std::vector<std::uint32_t> LongFrameModel();

// KOVA_Initialize on board type 0 with up to four images, unit by unit.
KOVA_RESULT InitializeSimulator(std::uint32_t handle,
                                const std::vector<std::vector<std::uint32_t>>& images);

}  // namespace kova::testing
