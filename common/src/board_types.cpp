/*
 * Looks a board type number up in a fixed table whose row index is that number: types 0 to 7 each
 * have a row, and any larger number, up to the 32-bit maximum, gets null.
 */
#include "kova/board_types.h"

#include <array>

namespace kova {

const BoardType* FindBoardType(std::uint32_t board_type) {
  static constexpr std::array<BoardType, 8> kBoardTypes = {{
      {BoardFamily::kSimulator, nullptr, 0.0},
      {BoardFamily::kQB3340, "qb3340load.dll", 5e8},
      {BoardFamily::kQB5590, "qb5590load.dll", 0.0},
      {BoardFamily::kQB3340, "qb3360load.dll", 4.8e8},
      {BoardFamily::kQB5590, "tz_ludrik_load.dll", 0.0},
      {BoardFamily::kQB5590, "tz_tavrin_load.dll", 0.0},
      {BoardFamily::kQB5590, "tz_hoxel_load.dll", 0.0},
      {BoardFamily::kQB5590, "tzbload.dll", 0.0},
  }};
  return board_type < kBoardTypes.size() ? &kBoardTypes[board_type] : nullptr;
}

}  // namespace kova
