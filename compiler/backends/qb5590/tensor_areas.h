#pragma once

// What the memory planner is told of each function's buffer: how many words
// its area takes and until when it is read.

#include <cstdint>
#include <vector>

#include "qb5590/unit_models.h"

namespace kova::qb5590 {

// Of unit 0's functions, which every unit shares.
struct BufferLives {
  // The function after which each buffer may be reused (ddr::LastUses).
  std::vector<std::uint32_t> last_use;
  // Results that no function reads: the host does, from an output copy.
  std::vector<bool> unread;
};
BufferLives LivesOf(const UnitModels& units);

// Words of function `number`'s area: its buffer, what the cluster keeps
// behind it while the function runs, and the output copy, whose offset in
// the area goes to *output_copy_offset (0 without one). Every area starts
// 8-byte aligned.
std::uint64_t AreaWords(const UnitModels& units, const BufferLives& lives, std::uint32_t number,
                        std::uint64_t* output_copy_offset);

}  // namespace kova::qb5590
