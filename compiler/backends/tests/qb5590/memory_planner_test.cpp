// The tensor memory planner on small buffer lists: side by side while all
// buffers fit, otherwise the lowest gap among the buffers still alive, and
// nothing for a buffer that fits nowhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qb5590/memory_planner.h"

namespace kova::qb5590 {
namespace {

struct Buffer {
  std::uint64_t words;
  std::uint32_t first_use;
  std::uint32_t last_use;
};

struct Plan {
  bool reuses_buffers;
  // One per buffer added; adding stops after the first that fits nowhere.
  std::vector<std::optional<std::uint64_t>> offsets;
};

Plan PlanAll(std::uint64_t capacity, const std::vector<Buffer>& buffers) {
  std::uint64_t total = 0;
  for (const Buffer& buffer : buffers) total += buffer.words;
  MemoryPlanner planner(capacity, total);
  Plan plan{planner.reuses_buffers(), {}};
  for (const Buffer& buffer : buffers) {
    plan.offsets.push_back(planner.AddBuffer(buffer.words, buffer.first_use, buffer.last_use));
    if (!plan.offsets.back()) break;
  }
  return plan;
}

TEST(MemoryPlanner, PlacesEachListByTheRule) {
  using Offsets = std::vector<std::optional<std::uint64_t>>;
  struct Case {
    std::string what;
    std::uint64_t capacity;
    std::vector<Buffer> buffers;
    bool reuses_buffers;
    Offsets offsets;
  };
  const Case cases[] = {
      {"all fit exactly: each its own room, dead or not",
       10,
       {{3, 0, 1}, {3, 1, 2}, {4, 2, 3}},
       false,
       {0, 3, 6}},
      {"too many for the window: the first dead buffer's room is reused",
       8,
       {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}},
       true,
       {0, 4, 0}},
      {"a buffer's last user still reads it: its room is free only after",
       12,
       {{4, 0, 2}, {4, 1, 2}, {4, 2, 3}, {8, 3, 4}},
       true,
       {0, 4, 8, 0}},
      {"the lowest gap that is large enough, not the first gap",
       10,
       {{2, 0, 1}, {3, 0, 9}, {3, 0, 1}, {2, 0, 9}, {3, 2, 9}, {2, 2, 9}},
       true,
       {0, 2, 5, 8, 5, 0}},
      {"a buffer that never dies is never reused",
       8,
       {{4, 0, 5}, {4, 1, 2}, {4, 3, 4}},
       true,
       {0, 4, 4}},
      {"reusing, a buffer past the end of the live ones fits nowhere",
       4,
       {{3, 0, 1}, {3, 1, 2}},
       true,
       {0, std::nullopt}},
      {"a buffer larger than the window fits nowhere", 4, {{5, 0, 1}}, true, {std::nullopt}},
      {"zero words take no room, even in a full window",
       4,
       {{4, 0, 1}, {0, 1, 2}, {0, 1, 2}},
       false,
       {0, 4, 4}},
      {"nothing to place in an empty window", 0, {{0, 0, 1}}, false, {0}},
  };
  for (const Case& c : cases) {
    const Plan plan = PlanAll(c.capacity, c.buffers);
    EXPECT_EQ(plan.reuses_buffers, c.reuses_buffers) << c.what;
    EXPECT_EQ(plan.offsets, c.offsets) << c.what;
  }
}

// Random lists against the rule written out plainly: buffers alive at the
// same time never share a word, every buffer lies inside the window, and
// each takes the lowest offset where it overlaps no buffer still alive.
TEST(MemoryPlanner, RandomListsKeepLiveBuffersApartAtTheLowestFreeOffset) {
  std::mt19937 random(5590);
  for (int list = 0; list < 300; ++list) {
    const std::uint64_t capacity = random() % 40;
    std::vector<Buffer> buffers;
    const std::uint32_t count = 1 + random() % 8;
    for (std::uint32_t first = 0; first < count; ++first) {
      const std::uint32_t last = first + 1 + random() % (count - first);
      buffers.push_back({random() % 10, first, last});
    }
    const Plan plan = PlanAll(capacity, buffers);
    std::uint64_t total = 0;
    for (const Buffer& buffer : buffers) total += buffer.words;
    ASSERT_EQ(plan.reuses_buffers, total > capacity);

    for (std::size_t i = 0; i < plan.offsets.size(); ++i) {
      const Buffer& buffer = buffers[i];
      // Buffers placed before this one and still alive at its first use.
      const auto overlaps_live = [&](std::uint64_t offset) {
        for (std::size_t j = 0; j < i; ++j) {
          const std::uint64_t other = *plan.offsets[j];
          const bool alive = buffers[j].last_use >= buffer.first_use;
          const bool share_a_word = buffer.words != 0 && buffers[j].words != 0 &&
                                    offset < other + buffers[j].words &&
                                    other < offset + buffer.words;
          if (alive && share_a_word) return true;
        }
        return false;
      };
      std::optional<std::uint64_t> lowest;
      for (std::uint64_t offset = 0; offset + buffer.words <= capacity; ++offset) {
        if (!overlaps_live(offset)) {
          lowest = offset;
          break;
        }
      }
      if (!plan.reuses_buffers) {
        // Side by side: right behind the buffer before.
        std::uint64_t behind = 0;
        for (std::size_t j = 0; j < i; ++j) behind += buffers[j].words;
        EXPECT_EQ(plan.offsets[i], behind) << "list " << list << ", buffer " << i;
      } else {
        EXPECT_EQ(plan.offsets[i], lowest) << "list " << list << ", buffer " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kova::qb5590
