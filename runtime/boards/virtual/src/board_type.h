#pragma once

#include <cstdint>

#include "kova/board_program_image.h"

namespace kova::virtual_boards {

// The runtime board type a virtual board library stands for. Each library
// of the one source set defines it (board_type.cpp, built per library).
struct BoardType {
  std::uint32_t number;
  board_programs::BoardFamily family;
};

extern const BoardType kBoardType;

}  // namespace kova::virtual_boards
