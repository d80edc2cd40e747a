#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Params 0 to 6 as abs, 7 min, 8 max. Comparisons are false for NaN, so a
// NaN passes through.
void Clip(const KernelCall& call) {
  const float min = call.Float(7);
  const float max = call.Float(8);
  ForEachRun(StripOf(call), [min, max](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const float v = source[i];
      destination[i] = v < min ? min : (v > max ? max : v);
    }
  });
}

}  // namespace kova
