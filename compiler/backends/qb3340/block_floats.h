#pragma once

#include <cstddef>
#include <memory>

namespace kova::qb3340 {

// A block's weights, held until the image is written. Large arrays get
// pages of their own, so freeing one after it is copied into the image gives
// the memory back at once, whatever state the allocator is in; small ones
// come from the heap (a mapping each would run out of mappings on long
// networks).
struct ReleaseBlockFloats {
  std::size_t count = 0;
  void operator()(float* data) const;
};
using BlockFloats = std::unique_ptr<float[], ReleaseBlockFloats>;

// `count` zeros; null when memory runs out.
BlockFloats AllocateBlockFloats(std::size_t count);

// Copies the floats to `destination` and frees them; pages of their own go
// back as they are copied, since one block can hold most of a network.
void MoveBlockFloats(BlockFloats& floats, void* destination);

}  // namespace kova::qb3340
