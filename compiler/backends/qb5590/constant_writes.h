#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qb5590/unit_window.h"

namespace kova::qb5590 {

// The constant blocks the converters reserve in the window, filled only
// once the whole window is planned, so a model that does not fit costs no
// copy of its weights.
struct ConstantWrites {
  struct Writer {
    const std::uint8_t* end;  // of the blocks `write` fills
    std::function<void()> write;
  };
  std::vector<Writer> writers;
};

// Runs the writers in the order they were kept, each once its blocks are
// part of `window`'s image, and forgets them.
void WriteConstants(ConstantWrites& constants, UnitWindow& window);

}  // namespace kova::qb5590
