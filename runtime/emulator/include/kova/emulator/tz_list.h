#pragma once

// The scratch pool's list of blocks: a doubly linked list between two
// sentinels, its nodes taken from a C_BlockAlloc, with a walking cursor.

#include <cstdint>

#include "kova/emulator/block_alloc.h"

namespace kova::emulator {

struct BlockNode {
  BlockNode* next;
  BlockNode* prev;
  float* address;      // start of the block
  std::uint32_t size;  // floats
  std::uint32_t used;  // 0 or 1
};
static_assert(sizeof(BlockNode) == 32, "a node is 8 words");

class C_TZList {
 public:
  void Init(C_BlockAlloc* pool);
  BlockNode* AddTail();
  // Inserts a node so that it takes position k; null for k > count.
  BlockNode* AddAt(int k);
  BlockNode* GetAt(int k);
  BlockNode* GetNext();
  void RemoveAt(int k);

  int count() const { return count_; }
  int cursor_index() const { return cursor_index_; }

 private:
  BlockNode* NewNodeBefore(BlockNode* successor);

  int count_ = 0;
  BlockNode head_{};
  BlockNode tail_{};
  BlockNode* cursor_ = nullptr;
  int cursor_index_ = -1;
  C_BlockAlloc* pool_ = nullptr;
};

}  // namespace kova::emulator
