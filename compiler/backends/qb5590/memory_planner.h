#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kova::qb5590 {

// Places buffers in a window of `capacity` words, one after another in the
// order of their first use. When all of them fit side by side, each gets
// words of its own behind the one before, so every result stays readable
// after the frame. Only when they cannot does a buffer reuse room: it takes
// the lowest gap between the buffers still alive at its first use.
//
// A buffer is alive from its first use through its last use, both included:
// its last user still reads it while writing its own buffer.
class MemoryPlanner {
 public:
  // `total`: the words of all the buffers that will be added.
  MemoryPlanner(std::uint64_t capacity, std::uint64_t total);

  // Whether buffers share room, because they cannot all have their own.
  bool reuses_buffers() const { return reuse; }
  std::uint64_t capacity_words() const { return capacity; }

  // The buffer's offset in words from the window's start, or nothing when
  // it fits nowhere. Buffers come in the order of their first use.
  std::optional<std::uint64_t> AddBuffer(std::uint64_t words, std::uint32_t first_use,
                                         std::uint32_t last_use);
  // Words of the buffers alive at the latest first use.
  std::uint64_t WordsInUse() const;

 private:
  struct Placement {
    std::uint64_t offset;
    std::uint64_t words;
    std::uint32_t last_use;
  };

  std::uint64_t capacity;
  bool reuse;
  // Side by side: the end of the last buffer.
  std::uint64_t end = 0;
  // Reusing: the buffers alive at the latest first use, by offset.
  std::vector<Placement> live;
};

}  // namespace kova::qb5590
