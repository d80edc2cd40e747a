#include "kernel_call.h"

namespace kova {

// Params: 0 to 3 sources (0 = absent), 4 destination, 5 count,
// 6 multiplier. The destination may be the first source.
void CollectPixels(const KernelCall& call) {
  float* destination = call.Address(4);
  const std::uint32_t count = call.Count(5);
  const float multiplier = call.Float(6);
  bool first = true;
  for (int s = 0; s < 4; ++s) {
    const float* source = call.OptionalAddress(s);
    if (source == nullptr) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      destination[i] = first ? source[i] : destination[i] + source[i];
    }
    first = false;
  }
  for (std::uint32_t i = 0; i < count; ++i) destination[i] *= multiplier;
}

}  // namespace kova
