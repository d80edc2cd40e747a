/*
 * A free list of fixed-size nodes laid over caller memory. Init threads every whole node into a
 * chain, Allocate pops its head and Deallocate pushes a node back, so the node freed last is the
 * next one handed out.
 */
#include "kova/emulator/block_alloc.h"

namespace kova::emulator {

bool C_BlockAlloc::Init(void* memory, std::size_t n_words, std::size_t words_per_node) {
  free_ = nullptr;
  // An odd node size is padded by one word, so 7 becomes 8 and 8 stays 8.
  const std::size_t node_words = words_per_node + words_per_node % 2;
  if (node_words == 0) return false;
  const std::size_t n_nodes = n_words / node_words;
  auto* words = static_cast<std::uint32_t*>(memory);
  // Link from the back so the chain starts at the first node.
  for (std::size_t i = n_nodes; i-- > 0;) {
    auto* node = reinterpret_cast<FreeNode*>(words + i * node_words);
    node->next = free_;
    free_ = node;
  }
  return true;
}

void* C_BlockAlloc::Allocate() {
  FreeNode* node = free_;
  if (node != nullptr) free_ = node->next;
  return node;
}

void C_BlockAlloc::Deallocate(void* node) {
  auto* freed = static_cast<FreeNode*>(node);
  freed->next = free_;
  free_ = freed;
}

}  // namespace kova::emulator
