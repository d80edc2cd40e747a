// How a process tells other work on its processors from its own: the
// processors' busy time from the system's figures, less its own time.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "kova/other_work.h"

namespace kova {
namespace {

// Fields: user nice system idle iowait irq softirq steal guest guest_nice.
constexpr const char* kProcStat =
    "cpu  4000 400 2000 9000 70 0 100 0 0 0\n"
    "cpu0 1000 100 500 2000 10 0 20 0 0 0\n"
    "cpu1 1000 100 500 2500 20 3 30 7 5 0\n"
    "cpu2 1000 100 500 2000 30 0 40 0 0 0\n"
    "cpu10 1 2 3 4 5 6 7 8 9 10\n"
    "cpu3 10 20 30 40 50 60 70\n"  // an older kernel's line: no steal time
    "intr 123456 1 2 3\n"
    "ctxt 999999\n"
    "procs_running 4\n";

TEST(OtherWorkTest, BusyTicksAddTheBusyFieldsOfTheProcessorsAsked) {
  struct Case {
    std::set<int> processors;
    std::uint64_t busy;
  };
  const Case cases[] = {
      {{}, 0},
      {{0}, 1000 + 100 + 500 + 20},
      {{1}, 1000 + 100 + 500 + 3 + 30 + 7},  // guest time is in user already
      {{0, 2}, 2 * (1000 + 100 + 500) + 20 + 40},
      {{10}, 1 + 2 + 3 + 6 + 7 + 8},  // not mistaken for cpu1
      {{3}, 10 + 20 + 30 + 60 + 70},
      {{7}, 0},  // a processor the system does not list
  };
  for (const Case& c : cases) {
    const auto counted = [&](int p) { return c.processors.count(p) != 0; };
    EXPECT_EQ(BusyTicks(kProcStat, counted), c.busy) << c.processors.size() << " processors";
  }
}

TEST(OtherWorkTest, OtherWorkOnlyBeyondHalfAProcessor) {
  struct Case {
    const char* what;
    double busy, own, interval;
    bool seen;
  };
  const Case cases[] = {
      {"quiet: the processors busy with the process alone", 0.6, 0.6, 0.2, false},
      {"the system's count a few ticks short of the process's own", 0.56, 0.6, 0.2, false},
      {"kernel threads, a shell and the count's error beside the process", 0.68, 0.6, 0.2, false},
      {"a busy process on one of three processors", 0.6, 0.4, 0.2, true},
      {"every processor busy, the process getting half", 0.6, 0.3, 0.2, true},
      {"idle processors but for other work", 0.15, 0.0, 0.2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OtherWorkRan(c.busy, c.own, c.interval), c.seen) << c.what;
  }
}

}  // namespace
}  // namespace kova
