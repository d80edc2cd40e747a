#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kova/virtual_board_control.h"

namespace kova::virtual_boards {

// Failures tests ask for, matched on what a call names (function, board,
// cluster, core, address), never on how many calls came before: hosts poll
// the board, so call counts depend on timing. Not synchronised: the
// library holds its lock around it.
class FailureRules {
 public:
  void Add(const VirtualBoardFailure& failure) { rules_.push_back(failure); }
  void Clear() { rules_.clear(); }
  // The result to answer `call` with instead of doing it, if a rule says
  // so; a rule that has failed its number of calls is dropped.
  std::optional<std::int32_t> Match(const VirtualBoardCall& call);

 private:
  std::vector<VirtualBoardFailure> rules_;
};

}  // namespace kova::virtual_boards
