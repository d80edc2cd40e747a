#pragma once

#include <array>
#include <cstdint>

#include "kova/virtual_board_control.h"

namespace kova::virtual_boards {

// The latest PL_* calls, for tests. Bounded: a host that polls the board
// for a long while only pushes the oldest calls out. Not synchronised: the
// library holds its lock around it.
class CallLog {
 public:
  void Add(VirtualBoardCall call);
  std::uint32_t Copy(VirtualBoardCall* calls, std::uint32_t capacity) const;
  void Clear();

 private:
  std::array<VirtualBoardCall, VB_CALL_LOG_CAPACITY> ring_{};
  std::uint64_t added_ = 0;  // since the library was loaded
  std::uint64_t cleared_at_ = 0;
};

}  // namespace kova::virtual_boards
