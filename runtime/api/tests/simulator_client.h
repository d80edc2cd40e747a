#pragma once

// What the runtime's own tests need to drive board type 0, or a virtual
// board, as a client does.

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

// KOVA_Initialize with up to four images, unit by unit, on board type 0 or
// on a board of another type.
KOVA_RESULT InitializeBoard(std::uint32_t handle,
                            const std::vector<std::vector<std::uint32_t>>& images,
                            std::uint32_t board_type = KOVA_BOARD_TYPE_SIMULATOR,
                            std::uint32_t board_number = 0);

}  // namespace kova::testing
