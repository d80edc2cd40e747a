#pragma once

// What each KOVA_BOARD_TYPE runs on: its back end, the board access library
// it loads and the clock that turns a QB3340 tick count into frames per second.
// The one place that says which types belong to which family: the runtime,
// the GUI (tensor layouts) and the virtual boards all ask it.

#include <cstdint>

namespace kova {

enum class BoardFamily { kSimulator, kQB3340, kQB5590 };

struct BoardType {
  BoardFamily family;
  const char* library;  // as the board's vendor names it; null for the simulator
  double clock_hz;      // 0 where the back end reports the frame rate itself
};

// The type's row, or null for a number that is no board type.
const BoardType* FindBoardType(std::uint32_t board_type);

}  // namespace kova
