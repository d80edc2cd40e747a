#pragma once

// The engine memory one emulator instance owns and its layers share: bank
// slices, work buffers, the parameter words of an engine step and the
// scratch pool. Each instance has its own, so instances do not disturb
// each other.

#include <array>
#include <cstdint>

#include "kova/emulator/blob_alloc.h"
#include "kova/qb3340/engine_rules.h"

namespace kova::emulator {

using qb3340::kSliceFloats;
using qb3340::kWorkBufferFloats;

struct EngineTables {
  // Entry k (0 to 7): bank image 0 + k slices; 8 + k: bank image 1.
  std::array<float*, 16> bank_slices{};
  // The first work buffer, the second, the first again.
  std::array<float*, 3> work_buffers{};
  std::uint32_t* sync_param = nullptr;
  C_BlobAlloc blob_allocator;

  // The slices a kind that stages whole tiles alternates between: the tile
  // in slice 2 or 4, its result in 6 or 7.
  float* staging_slice(int buffer) const { return bank_slices[2 + 2 * buffer]; }
  float* result_slice(int buffer) const { return bank_slices[6 + buffer]; }
};

}  // namespace kova::emulator
