#pragma once

// A pool of fixed-size nodes carved from one memory area: the free nodes
// form a chain whose links live in each free node's first word.

#include <cstddef>
#include <cstdint>

namespace kova::emulator {

class C_BlockAlloc {
 public:
  // Nodes of words_per_node words (rounded up to even); false for 0.
  bool Init(void* memory, std::size_t n_words, std::size_t words_per_node);
  // The first free node, or null when none is left.
  void* Allocate();
  // Puts a node back at the front of the chain.
  void Deallocate(void* node);

 private:
  struct FreeNode {
    FreeNode* next;
  };
  FreeNode* free_ = nullptr;
};

}  // namespace kova::emulator
