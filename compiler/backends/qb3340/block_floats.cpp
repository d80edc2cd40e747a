/*
 * Allocates, copies out and frees block weight arrays. The count held in each array's deleter
 * decides whether the array lives on the heap or in its own anonymous mapping. Allocation and
 * release must test that count against the same threshold.
 */
#include "qb3340/block_floats.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "src/page_moving_copy.h"

namespace kova::qb3340 {
namespace {

// Below this an array shares the heap's pages.
constexpr std::size_t kMappedFloats = std::size_t{64} << 10;

}  // namespace

void ReleaseBlockFloats::operator()(float* data) const {
  if (count >= kMappedFloats) {
    munmap(data, count * sizeof(float));
  } else {
    delete[] data;
  }
}

BlockFloats AllocateBlockFloats(std::size_t count) {
  if (count < kMappedFloats) return BlockFloats(new (std::nothrow) float[count](), {count});
  // Fresh anonymous pages read as zeros.
  void* pages = mmap(nullptr, count * sizeof(float), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed mapping yields null but keeps the count, just as the heap path's nothrow new does.
  if (pages == MAP_FAILED) return BlockFloats(nullptr, {count});
  return BlockFloats(static_cast<float*>(pages), {count});
}

void MoveBlockFloats(BlockFloats& floats, void* destination) {
  const std::size_t bytes = floats.get_deleter().count * sizeof(float);
  if (floats.get_deleter().count >= kMappedFloats) {
    CopyReleasingPages(floats.get(), bytes, destination);
  } else if (bytes != 0) {
    std::memcpy(destination, floats.get(), bytes);
  }
  // Resetting frees the array at once, and the deleter's count still selects how it is released.
  floats.reset();
}

}  // namespace kova::qb3340
