#include "kova/emulator/tz_allocator.h"

namespace kova::emulator {

void C_TZAllocator::Init(float* arena, std::uint64_t limit_floats) {
  cursor = arena;
  used = 0;
  limit = limit_floats;
}

float* C_TZAllocator::Alloc(std::uint64_t n_floats) {
  const auto address = reinterpret_cast<std::uintptr_t>(cursor);
  if (address % 16 != 0) {
    // A fixed charge for the step to the boundary, whatever the gap.
    cursor = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
    used += 16;
  }
  if (used + n_floats > limit) return nullptr;
  used += n_floats;
  float* granted = cursor;
  cursor += n_floats;
  return granted;
}

}  // namespace kova::emulator
