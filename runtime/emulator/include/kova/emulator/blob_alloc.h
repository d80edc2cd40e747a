#pragma once

// The scratch pool: the layers' intermediate outputs are taken from it for
// as long as a pass needs them. Blocks are split on demand and neighbouring
// free blocks joined again when one is given back.

#include <cstddef>

#include "kova/emulator/block_alloc.h"
#include "kova/emulator/tz_list.h"

namespace kova::emulator {

class C_BlobAlloc {
 public:
  // The first 1024 floats of the area hold the list's nodes; the rest, from
  // the next 16-byte boundary on, is one free block. False when nothing is
  // left for blocks.
  bool Init(float* memory, std::size_t n_floats);
  // n rounded up to a multiple of 64 floats, first fit; null when no block
  // fits.
  float* Allocate(std::size_t n_floats);
  void Deallocate(const float* address);
  void MergeEmptyBlocks();

  C_TZList& blocks() { return blocks_; }
  // Floats handed out now, and the end of the highest block handed out
  // since Init (first fit can leave holes, so this may pass the most ever
  // handed out at once).
  std::size_t taken_floats() const { return taken_floats_; }
  std::size_t peak_floats() const { return peak_floats_; }

 private:
  C_BlockAlloc nodes_;
  C_TZList blocks_;
  float* start_ = nullptr;  // of the first block
  std::size_t taken_floats_ = 0;
  std::size_t peak_floats_ = 0;
};

}  // namespace kova::emulator
