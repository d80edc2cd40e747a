#pragma once

// The status record the emulator fills and the record of result
// destinations its caller fills.

#include <cstdint>

namespace kova::emulator {

struct S_DebugInfo {
  std::int32_t status;  // 1 arena too small, 2 build failed, 3 a layer failed
  std::int32_t code;
  std::int32_t func;    // index of the failing layer
  std::int32_t reason;  // 2 no arena room for an output, 9 unsupported geometry
  std::int32_t unused_4[7];
  std::int32_t n_funcs;
  std::int32_t unused_12[4];
};
static_assert(sizeof(S_DebugInfo) == 64);

// Slots 0 and 1: the two input planes; 12 to 16: result destinations of
// bank 0; 17 to 21: the same for bank 1.
struct S_TZInfo {
  float* slots[22];
};

inline constexpr int kResultSlotsBank0 = 12;
inline constexpr int kResultSlotsBank1 = 17;

}  // namespace kova::emulator
