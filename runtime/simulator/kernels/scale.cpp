#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Params: 0 source, 1 destination, 2 multipliers, 3 adders, 4 width,
// 5 height, 6 source line step, 7 destination line step, 8 channels,
// 9 negative scale.
void Scale(const KernelCall& call) {
  const float* multipliers = call.Address(2);
  const float* adders = call.Address(3);
  const float negative_scale = call.Float(9);
  const Strip strip{call.Address(0), call.Address(1), call.Count(4), call.Count(5),
                    call.Count(6),   call.Count(7),   call.Count(8)};
  const std::uint32_t channels = strip.channels;
  ForEachRun(strip, [&](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t c = i % channels;
      destination[i] = source[i] * multipliers[c] + adders[c];
    }
    ScaleNegatives(destination, count, negative_scale);
  });
}

}  // namespace kova
