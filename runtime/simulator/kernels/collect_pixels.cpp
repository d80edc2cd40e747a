/*
 * Adds the count floats of every non-null source slot into destination, element by element and in
 * slot order, then multiplies each sum by multiplier.
 */
#include "kernel_call.h"
#include "kova/vector_core_params.h"

namespace kova {

void CollectPixels(const KernelCall& call) {
  const auto params = ReadParams<CollectPixelsParams>(call.params);
  float* destination = params.destination.Value();
  const std::uint32_t count = params.count.Value();
  const float multiplier = params.multiplier.Value();
  // The first non-null source is copied rather than added. If every slot is null, destination
  // keeps its old values and is only scaled.
  bool first = true;
  for (const RpcAddress& slot : params.sources) {
    const float* source = slot.Value();
    if (source == nullptr) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      destination[i] = first ? source[i] : destination[i] + source[i];
    }
    first = false;
  }
  for (std::uint32_t i = 0; i < count; ++i) destination[i] *= multiplier;
}

}  // namespace kova
