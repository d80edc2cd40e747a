// The evidence a process takes for other work wanting its processors: a
// few late yields close together, never a single stray one.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "kova/late_yields.h"

namespace kova {
namespace {

using Clock = LateYields::Clock;
using std::chrono::milliseconds;

// An hour after the clock's epoch, as a real reading is: far from the
// "long ago" a fresh record starts with.
Clock::time_point At(milliseconds offset) {
  return Clock::time_point(std::chrono::hours(1)) + offset;
}

TEST(LateYieldsTest, NothingNotedIsNoEvidence) {
  const LateYields late;
  EXPECT_FALSE(late.Sustained(At(milliseconds(0))));
}

TEST(LateYieldsTest, ScarceOnlyWhileEnoughLateYieldsFallInTheWindow) {
  struct Case {
    const char* what;
    std::vector<milliseconds> late;
    milliseconds asked;
    bool scarce;
  };
  const milliseconds window = kLateYieldWindow;
  const milliseconds tick(1);
  const std::vector<Case> cases = {
      {"one stray late yield", {milliseconds(0)}, milliseconds(0), false},
      {"one fewer than needed, close together", {milliseconds(0), tick}, tick, false},
      {"enough, close together", {milliseconds(0), tick, 2 * tick}, 2 * tick, true},
      {"enough, the first just inside the window",
       {milliseconds(0), tick, 2 * tick},
       window - tick,
       true},
      {"enough, the first gone out of the window",
       {milliseconds(0), tick, 2 * tick},
       window,
       false},
      {"enough, but spread wider than the window",
       {milliseconds(0), window / 2 + tick, window + tick},
       window + tick,
       false},
      {"older ones forgotten: the last few count",
       {milliseconds(0), tick, 2 * tick, 3 * window, 3 * window + tick},
       3 * window + tick,
       false},
      {"a new burst long after an old one",
       {milliseconds(0), 3 * window, 3 * window + tick, 3 * window + 2 * tick},
       3 * window + 2 * tick,
       true},
  };
  static_assert(kLateYieldsForScarce == 3, "the cases above note bursts of three");
  for (const Case& c : cases) {
    LateYields late;
    for (const milliseconds when : c.late) late.Note(At(when));
    EXPECT_EQ(late.Sustained(At(c.asked)), c.scarce) << c.what;
  }
}

}  // namespace
}  // namespace kova
