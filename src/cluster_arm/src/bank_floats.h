#pragma once

// Floats of one vector core bank, as the convolution and pooling dispatchers
// size their tiles.

#include <cstdint>

#include "kova/memory_map.h"

namespace kova {

inline constexpr std::uint32_t kBankFloats = VXU_BANK_SIZE / sizeof(float);

}  // namespace kova
