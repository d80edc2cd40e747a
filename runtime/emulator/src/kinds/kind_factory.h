#pragma once

// One layer object per block type; null for a value that is no block type.

#include <cstdint>
#include <memory>

#include "../base_func.h"

namespace kova::emulator {

std::unique_ptr<C_BaseFunc> MakeLayer(std::int32_t func_type);

}  // namespace kova::emulator
