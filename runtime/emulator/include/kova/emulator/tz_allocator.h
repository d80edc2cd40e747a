#pragma once

// Hands out arena memory in 16-byte aligned pieces up to a limit; nothing is
// given back before the arena goes.

#include <cstdint>

namespace kova::emulator {

class C_TZAllocator {
 public:
  void Init(float* arena, std::uint64_t limit_floats);
  // n floats, or null (and nothing changed but the alignment step) when the
  // limit would be passed.
  float* Alloc(std::uint64_t n_floats);

  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  float* cursor = nullptr;
};

}  // namespace kova::emulator
