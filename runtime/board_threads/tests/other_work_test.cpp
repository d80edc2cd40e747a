// How a process tells other work on its processors from its own: the
// processors' busy time from the system's figures, less its own time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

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
    std::optional<std::uint64_t> busy;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{0}, 1000 + 100 + 500 + 20},
      {{1}, 1000 + 100 + 500 + 3 + 30 + 7},  // guest time is in user already
      {{0, 2}, 2 * (1000 + 100 + 500) + 20 + 40},
      {{10}, 1 + 2 + 3 + 6 + 7 + 8},  // not mistaken for cpu1
      {{3}, 10 + 20 + 30 + 60 + 70},
      {{7}, std::nullopt},  // a processor the system does not list
      {{3, 7}, 10 + 20 + 30 + 60 + 70},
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

// Figures of every processor that never change: the processors were busy
// with nothing but the process, if at all.
std::string QuietFigures() {
  const std::string path = ::testing::TempDir() + "/quiet_proc_stat_" + std::to_string(getpid());
  std::ofstream file(path);
  file << "cpu  0 0 0 0 0 0 0 0 0 0\n";
  for (int processor = 0; processor < 1024; ++processor) {
    file << "cpu" << processor << " 0 0 0 0 0 0 0 0 0 0\n";
  }
  return path;
}

// Looks once a look's time apart, from `start` on; the verdict of the last.
bool SeenOverLooks(OtherWork& look, int looks, std::chrono::steady_clock::time_point& at) {
  bool seen = false;
  for (int k = 0; k < looks; ++k) {
    seen = look.Seen(at);
    at += kOtherWorkLookEvery;
  }
  return seen;
}

// Where the figures cannot be had, other work may run for all the process
// knows: the board must not take the processors for its own.
TEST(OtherWorkTest, FiguresThatCannotBeHadMeanOtherWorkMayRun) {
  const std::string without_processors = ::testing::TempDir() + "/proc_stat_without_processors_" +
                                         std::to_string(getpid());
  std::ofstream(without_processors) << "cpu  4000 400 2000 9000 70 0 100 0 0 0\nintr 1 2 3\n";
  const struct {
    const char* what;
    std::string figures;
  } cases[] = {
      {"no such file", ::testing::TempDir() + "/no_such_proc_stat"},
      {"a folder", ::testing::TempDir()},
      {"no line of the process's processors", without_processors},
  };
  for (const auto& c : cases) {
    OtherWork look(c.figures);
    auto at = std::chrono::steady_clock::now();
    EXPECT_TRUE(look.Seen(at)) << c.what << ": at the first look";
    EXPECT_TRUE(SeenOverLooks(look, kOtherWorkLooksCovered + 2, at)) << c.what;
  }
}

// The figures going and coming back while the board runs: each time the
// next look follows.
TEST(OtherWorkTest, TheVerdictFollowsFiguresLostAndFoundAgain) {
  OtherWork look(QuietFigures());
  auto at = std::chrono::steady_clock::now();
  EXPECT_FALSE(SeenOverLooks(look, kOtherWorkLooksCovered + 2, at));
  look.ReadFiguresFrom(::testing::TempDir() + "/no_such_proc_stat");
  EXPECT_TRUE(look.Seen(at)) << "at the next look";
  look.ReadFiguresFrom(QuietFigures());
  EXPECT_FALSE(SeenOverLooks(look, kOtherWorkLooksCovered + 2, at));
}

}  // namespace
}  // namespace kova
