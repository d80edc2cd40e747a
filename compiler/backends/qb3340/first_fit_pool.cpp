#include "qb3340/first_fit_pool.h"

#include <algorithm>

#include "kova/qb3340/engine_memory.h"
#include "kova/saturating.h"

namespace kova::qb3340 {

// The last block ends at the saturated count however often it is split or
// joined, so handing it out whole saturates the highest end.
FirstFitPool::FirstFitPool() : blocks_{{0, saturating::kSaturated, false}} {}

std::optional<std::uint64_t> FirstFitPool::Take(std::uint64_t floats) {
  const std::uint64_t n = TakenFloats(floats);
  if (n == 0) return std::nullopt;
  const auto fits = [n](const Block& block) { return !block.used && block.size >= n; };
  auto found = std::find_if(blocks_.begin(), blocks_.end(), fits);
  if (found == blocks_.end()) return std::nullopt;
  found->used = true;
  if (found->size > n && blocks_.size() < kPoolListBlocks) {
    const Block rest{found->offset + n, found->size - n, false};
    found->size = n;
    found = blocks_.insert(found + 1, rest) - 1;
  }
  highest_ = std::max(highest_, saturating::Add(found->offset, found->size));
  return found->offset;
}

void FirstFitPool::GiveBack(std::uint64_t offset) {
  const auto taken_there = [offset](const Block& block) {
    return block.used && block.offset == offset;
  };
  const auto given = std::find_if(blocks_.begin(), blocks_.end(), taken_there);
  if (given == blocks_.end()) return;
  given->used = false;
  // Only the freed block's neighbours can join it: the list holds no two
  // free blocks side by side.
  auto first = given;
  if (first != blocks_.begin() && !std::prev(first)->used) --first;
  auto last = std::next(given);
  if (last != blocks_.end() && !last->used) ++last;
  for (auto joined = std::next(first); joined != last; ++joined) {
    first->size = saturating::Add(first->size, joined->size);
  }
  blocks_.erase(std::next(first), last);
}

}  // namespace kova::qb3340
