/*
 * A first-fit pool of float blocks carved out of one caller region. The front of the region holds
 * list nodes handed out by nodes_, and the rest, aligned up to 16 bytes, starts as a single free
 * block. Allocate takes the first free block that is big enough and, when a spare node exists,
 * splits the unused tail off as a new free block. Deallocate frees the block that starts at an
 * address and then merges neighbouring free blocks. taken_floats_ and peak_floats_ track current
 * use and the highest end offset from start_, and Init must run before either call.
 */
#include "kova/emulator/blob_alloc.h"

#include <algorithm>
#include <cstdint>

#include "kova/qb3340/engine_memory.h"

namespace kova::emulator {
namespace {

constexpr std::size_t kNodeAreaFloats = qb3340::kPoolListFloats;
constexpr std::size_t kNodeWords = 8;

float* AlignUp16(float* address) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  // Adds 15 and clears the low four bits, so 0x1004 becomes 0x1010 while 0x1010 stays as it is.
  return reinterpret_cast<float*>((value + 15) & ~std::uintptr_t{15});
}

}  // namespace

bool C_BlobAlloc::Init(float* memory, std::size_t n_floats) {
  // The region must reach past the node area by more than 4 floats, so something is left for the
  // first block after the alignment step below.
  if (n_floats <= kNodeAreaFloats + 4) return false;
  // The node area is counted in 32-bit words, and each list node takes kNodeWords of them.
  nodes_.Init(memory, kNodeAreaFloats, kNodeWords);
  blocks_.Init(&nodes_);
  taken_floats_ = peak_floats_ = 0;
  start_ = AlignUp16(memory + kNodeAreaFloats);
  float* end = memory + n_floats;
  BlockNode* block = blocks_.AddTail();
  block->address = start_;
  // Sizes are in floats, counted from the aligned start to the region's end.
  block->size = static_cast<std::uint32_t>(end - start_);
  block->used = 0;
  return true;
}

float* C_BlobAlloc::Allocate(std::size_t n_floats) {
  // The request is sized through TakenFloats, and a size of 0 from it yields null.
  const std::size_t n = qb3340::TakenFloats(n_floats);
  if (n == 0) return nullptr;
  int position = 0;
  for (BlockNode* block = blocks_.GetAt(0); block != nullptr;
       block = blocks_.GetNext(), ++position) {
    // First fit: blocks already in use, or smaller than n, are passed over in list order.
    if (block->used != 0 || block->size < n) continue;
    block->used = 1;
    // An exact fit is handed out whole, with no new node.
    if (block->size > n) {
      // Without a node to split with, the whole block is handed out.
      BlockNode* rest = blocks_.AddAt(position + 1);
      if (rest != nullptr) {
        rest->address = block->address + n;
        rest->size = block->size - static_cast<std::uint32_t>(n);
        rest->used = 0;
        block->size = static_cast<std::uint32_t>(n);
      }
    }
    // This is the block's real size, which is larger than n when no node was free to split it.
    taken_floats_ += block->size;
    // The end offset from start_: a block at start_ + 100 holding 64 floats gives 164, and
    // peak_floats_ keeps the largest such value.
    const auto block_end = static_cast<std::size_t>(block->address + block->size - start_);
    peak_floats_ = std::max(peak_floats_, block_end);
    return block->address;
  }
  // Null when no free block is large enough.
  return nullptr;
}

void C_BlobAlloc::Deallocate(const float* address) {
  for (BlockNode* block = blocks_.GetAt(0); block != nullptr; block = blocks_.GetNext()) {
    // Only a used block that starts exactly at address is freed; any other address leaves the
    // counts unchanged.
    if (block->address == address && block->used != 0) {
      block->used = 0;
      taken_floats_ -= block->size;
      break;
    }
  }
  // Merging runs on every call, even when nothing was freed.
  MergeEmptyBlocks();
}

// One walk: a free block swallows every free block after it; removing a
// node steps the cursor back to the block that grew.
void C_BlobAlloc::MergeEmptyBlocks() {
  BlockNode* previous = blocks_.GetAt(0);
  if (previous == nullptr) return;
  for (BlockNode* block = blocks_.GetNext(); block != nullptr; block = blocks_.GetNext()) {
    // Example: free blocks of 10, 20 and 30 in a row become one block of 60, and two nodes are
    // removed.
    if (previous->used == 0 && block->used == 0) {
      previous->size += block->size;
      blocks_.RemoveAt(blocks_.cursor_index());
    } else {
      // previous moves on only when no merge happened, so it keeps absorbing the free blocks that
      // follow it.
      previous = block;
    }
  }
}

}  // namespace kova::emulator
