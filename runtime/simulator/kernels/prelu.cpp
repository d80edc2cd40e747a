#include "kernel_call.h"
#include "strip.h"

namespace kova {

// Params: 0 source, 1 destination, 2 slopes, 3 width, 4 height, 5 source
// line step, 6 destination line step, 7 channels.
void PRelu(const KernelCall& call) {
  const float* slopes = call.Address(2);
  const Strip strip{call.Address(0), call.Address(1), call.Count(3), call.Count(4),
                    call.Count(5),   call.Count(6),   call.Count(7)};
  ForEachRun(strip, [&](const float* source, float* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = source[i];
    ApplyPRelu(destination, count, slopes, strip.channels);
  });
}

}  // namespace kova
