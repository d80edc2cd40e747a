#pragma once

// Opening and closing a back-end instance for a board type, and the two
// exports that need a back end only for the length of one call.

#include <cstdint>

#include "kova.h"

namespace kova {

// Creates the board type's back-end instance and checks that the board
// exists. Writes the number of boards to `count` when it is given and the
// board exists. Returns the back end's id; throws a KOVA_RESULT (1 for an
// unknown type, 3 for a board number not below the count) and then leaves no
// back-end instance behind.
std::uint32_t OpenBackEnd(std::uint32_t board_type, std::uint32_t* count,
                          std::uint32_t board_number);

// Destroys the type's back-end instance; id 0 and unknown types do nothing.
void CloseBackEnd(std::uint32_t board_type, std::uint32_t id) noexcept;

// When no board is found the answer is 0 with `count` left as it was.
KOVA_RESULT CountBoards(std::uint32_t board_type, std::uint32_t* count) noexcept;

KOVA_RESULT BlinkBoard(std::uint32_t board_type, std::uint32_t board_number) noexcept;

}  // namespace kova
