#pragma once

// Opening and closing a back-end instance for a board type, and the two
// exports that need a back end only for the length of one call.

#include <cstdint>

#include "family_operations.h"
#include "kova.h"

namespace kova {

// A back-end instance: the family that made it and its id there.
struct BackEnd {
  const FamilyOperations* family = nullptr;  // null when none is open
  std::uint32_t id = 0;
};

// Creates the board type's back-end instance and checks that the board
// exists. Writes the number of boards to `count` when it is given and the
// board exists. Throws a KOVA_RESULT (1 for an unknown type, 3 for a board
// number not below the count) and then leaves no back-end instance behind.
BackEnd OpenBackEnd(std::uint32_t board_type, std::uint32_t* count, std::uint32_t board_number);

// Destroys the instance without releasing it first.
void CloseBackEnd(const BackEnd& back_end) noexcept;

// When no board is found the answer is 0 with `count` left as it was.
KOVA_RESULT CountBoards(std::uint32_t board_type, std::uint32_t* count) noexcept;

KOVA_RESULT BlinkBoard(std::uint32_t board_type, std::uint32_t board_number) noexcept;

}  // namespace kova
