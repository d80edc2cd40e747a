/*
 * Hands out float buffers that stay alive until Clear, returning null rather than throwing when
 * memory runs out.
 */
#include "state/float_arena.h"

#include <new>

float* float_arena::Allocate(std::size_t count) {
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[count == 0 ? 1 : count]);
  float* data = buffer.get();
  if (data != nullptr) buffers_.push_back(std::move(buffer));
  return data;
}
