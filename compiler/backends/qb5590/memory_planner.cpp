/*
 * Reuse is decided once, at construction, from whether the total exceeds the capacity.
 * Side-by-side placement moves only end, while reuse keeps a live list sorted by offset that each
 * AddBuffer first prunes and then searches.
 */
#include "qb5590/memory_planner.h"

#include <algorithm>

namespace kova::qb5590 {

MemoryPlanner::MemoryPlanner(std::uint64_t capacity, std::uint64_t total)
    : capacity(capacity), reuse(total > capacity) {}

std::optional<std::uint64_t> MemoryPlanner::AddBuffer(std::uint64_t words, std::uint32_t first_use,
                                                      std::uint32_t last_use) {
  std::uint64_t offset = end;
  if (reuse) {
    // Buffers last read before first_use are freed, while one whose last use equals first_use
    // stays alive.
    std::erase_if(live, [&](const Placement& placement) { return placement.last_use < first_use; });
    offset = 0;
    // First fit by offset. With live buffers at [0,4) and [10,20), a 6-word buffer moves to offset
    // 4, and since 4+6 does not pass 10 it stops there.
    for (const Placement& placement : live) {
      if (placement.offset >= offset + words) break;
      offset = std::max(offset, placement.offset + placement.words);
    }
  }
  // Comparing with capacity - words avoids overflowing offset + words.
  if (words > capacity || offset > capacity - words) return std::nullopt;
  if (reuse) {
    const auto position = std::find_if(live.begin(), live.end(), [&](const Placement& placement) {
      return placement.offset > offset;
    });
    // Inserting before the first higher offset keeps live sorted.
    live.insert(position, Placement{offset, words, last_use});
  } else {
    end = offset + words;
  }
  return offset;
}

std::uint64_t MemoryPlanner::WordsInUse() const {
  if (!reuse) return end;
  std::uint64_t words = 0;
  for (const Placement& placement : live) words += placement.words;
  return words;
}

}  // namespace kova::qb5590
