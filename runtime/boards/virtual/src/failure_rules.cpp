#include "failure_rules.h"

namespace kova::virtual_boards {

namespace {

bool Matches(std::uint32_t wanted, std::uint32_t value) {
  return wanted == VB_ANY || wanted == value;
}

bool Matches(const VirtualBoardFailure& rule, const VirtualBoardCall& call) {
  return rule.function == call.function && Matches(rule.board, call.board) &&
         Matches(rule.cluster, call.cluster) && Matches(rule.core, call.core) &&
         Matches(rule.address, call.address);
}

}  // namespace

// Rules are tried in the order they were added, and the first match wins. A counted rule is erased
// when its count reaches 0. The erase invalidates `rule`, so the result is read before it and
// returned at once.
std::optional<std::int32_t> FailureRules::Match(const VirtualBoardCall& call) {
  for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
    if (!Matches(*rule, call)) continue;
    const std::int32_t result = rule->result;
    if (rule->times != 0 && --rule->times == 0) rules_.erase(rule);
    return result;
  }
  return std::nullopt;
}

}  // namespace kova::virtual_boards
