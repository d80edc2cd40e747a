/*
 * A doubly linked list of pool-allocated BlockNodes between the sentinels head_ and tail_. A
 * cursor (a node and an index) is set by GetAt and advanced by GetNext, with index -1 meaning
 * head_. Init must come first, because it links the sentinels and takes the pool.
 */
#include "kova/emulator/tz_list.h"

namespace kova::emulator {

void C_TZList::Init(C_BlockAlloc* pool) {
  pool_ = pool;
  count_ = 0;
  head_ = BlockNode{};
  tail_ = BlockNode{};
  head_.next = &tail_;
  tail_.prev = &head_;
  cursor_ = &head_;
  cursor_index_ = -1;
}

BlockNode* C_TZList::NewNodeBefore(BlockNode* successor) {
  auto* node = static_cast<BlockNode*>(pool_->Allocate());
  // A null from the pool leaves the links and count_ unchanged.
  if (node == nullptr) return nullptr;
  *node = BlockNode{};
  node->next = successor;
  node->prev = successor->prev;
  successor->prev->next = node;
  successor->prev = node;
  ++count_;
  return node;
}

BlockNode* C_TZList::AddTail() { return NewNodeBefore(&tail_); }

BlockNode* C_TZList::AddAt(int k) {
  if (k < 0 || k > count_) return nullptr;
  // A node at the end lies after every index, so the cursor index needs no shift.
  if (k == count_) return AddTail();
  BlockNode* successor = head_.next;
  for (int i = 0; i < k; ++i) successor = successor->next;
  // The cursor's index shifts when the new node lands before it.
  BlockNode* node = NewNodeBefore(successor);
  if (node != nullptr && cursor_index_ >= k) ++cursor_index_;
  return node;
}

BlockNode* C_TZList::GetAt(int k) {
  if (k < 0 || k >= count_) return nullptr;
  cursor_ = head_.next;
  for (int i = 0; i < k; ++i) cursor_ = cursor_->next;
  cursor_index_ = k;
  return cursor_;
}

BlockNode* C_TZList::GetNext() {
  // This returns null at the last node, and also on an empty list, where index -1 ≥ 0 − 1.
  if (cursor_index_ >= count_ - 1) return nullptr;
  cursor_ = cursor_->next;
  ++cursor_index_;
  return cursor_;
}

void C_TZList::RemoveAt(int k) {
  if (k < 0 || k >= count_) return;
  BlockNode* node = GetAt(k);
  node->prev->next = node->next;
  node->next->prev = node->prev;
  --count_;
  // The cursor moves back to the predecessor (head_ at index -1 when k is 0), so the next GetNext
  // yields the node now at k.
  cursor_ = node->prev;
  cursor_index_ = k - 1;
  pool_->Deallocate(node);
}

}  // namespace kova::emulator
