#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Comparisons are false for NaN, so a NaN passes through.
void Clip(const KernelCall& call) {
  const auto params = ReadParams<ClipParams>(call.params);
  const float min = params.min.Value();
  const float max = params.max.Value();
  ForEachRun(StripViewOf(params.strip),
             [min, max](const float* source, float* destination, std::size_t count) {
               for (std::size_t i = 0; i < count; ++i) {
                 const float v = source[i];
                 destination[i] = v < min ? min : (v > max ? max : v);
               }
             });
}

}  // namespace kova
