// The steps of a convolution shared by a cluster's threads: every core's
// part of every step runs exactly once, a core's parts in step order,
// whichever threads take them, also where one core's thread never comes;
// and a thread still walking an earlier call's steps runs none of the
// next call's parts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "kova/convolution_steps.h"

namespace kova {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kSteps = 300;
#else
constexpr std::uint32_t kSteps = 3000;
#endif

// What a core's part leaves behind: the steps it ran for that core, in the
// order they ran. Parts of one core never overlap, so the list needs no
// lock (the thread sanitizer job checks that they never do).
struct CoreLog {
  std::vector<std::uint32_t> steps;
};

void RecordPart(void* core, ConvolutionSteps& steps, std::uint32_t step) {
  static_cast<void>(steps);
  static_cast<CoreLog*>(core)->steps.push_back(step);
}

// A call of `count` steps: one tile, one F and one K tile, `count` kernel rows.
ConvolutionTiling StepsOf(std::uint32_t count) {
  ConvolutionTiling t{};
  t.cl_XY = t.sld_XY = t.cl_F = t.sld_F = t.cl_K = t.sld_K = 1;
  t.kernel_height = count;
  return t;
}

// The cluster CPU's side: it opens each step, then finishes the step
// before, running any part of it nobody has begun.
void RunCall(ConvolutionSteps& steps) {
  for (std::uint32_t k = 0; k < steps.Count(); ++k) {
    const std::uint32_t step = steps.First() + k;
    steps.Open(step);
    if (k != 0) {
      for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.RunIfFree(c, step - 1);
      for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.AwaitFinished(c, step - 1);
    }
  }
  const std::uint32_t last = steps.First() + steps.Count() - 1;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.RunIfFree(c, last);
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.AwaitFinished(c, last);
}

// A core's thread: its own part of each open step, then the others'.
void WalkCall(ConvolutionSteps& steps, std::uint32_t core, std::uint32_t first,
              std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    steps.AwaitOpen(first + k);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c)
      steps.RunIfFree((core + c) % VXU_IN_CLUSTER, first + k);
  }
}

TEST(ConvolutionStepsTest, EveryPartRunsOnceInStepOrderThoughOneCoreNeverComes) {
  ConvolutionSteps steps;
  CoreLog logs[VXU_IN_CLUSTER];
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    ddr::VXUInterproc record{};
    record.convolution_part = &RecordPart;
    record.core_object = &logs[c];
    steps.TakeCore(c, record);
  }
  for (std::uint32_t call = 0; call < 2; ++call) {
    steps.Begin(StepsOf(kSteps), false, 0.0f);
    std::vector<std::thread> cores;
    // Core 3's thread never comes: the others and the CPU run its parts.
    for (std::uint32_t c = 0; c + 1 < VXU_IN_CLUSTER; ++c) {
      cores.emplace_back(WalkCall, std::ref(steps), c, steps.First(), steps.Count());
    }
    RunCall(steps);
    for (std::thread& core : cores) core.join();
  }
  std::vector<std::uint32_t> expected(2 * kSteps);
  std::iota(expected.begin(), expected.end(), 0u);
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) EXPECT_EQ(logs[c].steps, expected) << c;
}

TEST(ConvolutionStepsTest, ALateThreadRunsNoPartOfTheNextCall) {
  ConvolutionSteps steps;
  CoreLog log;
  ddr::VXUInterproc record{};
  record.convolution_part = &RecordPart;
  record.core_object = &log;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.TakeCore(c, record);
  steps.Begin(StepsOf(3), false, 0.0f);
  RunCall(steps);
  ASSERT_EQ(log.steps.size(), 3u * VXU_IN_CLUSTER);
  // The next call begins and opens its first step; a core's thread that
  // slept through the first call walks it now.
  steps.Begin(StepsOf(3), false, 0.0f);
  steps.Open(steps.First());
  WalkCall(steps, 0, 0, 3);
  EXPECT_EQ(log.steps.size(), 3u * VXU_IN_CLUSTER);
}

// The CPU wakes one sleeping core when it opens a step, and each core
// woken wakes the next. A lost wake-up shows as a wait that ran
// to the sleepers' safety bound (kLongestSleep); a thread descheduled that
// long by other work may do so too, so a few are allowed, but with the
// others left asleep most waits would.
TEST(ConvolutionStepsTest, EveryCoreAsleepOnAStepWakesWhenItOpens) {
  constexpr std::uint32_t kWakeSteps = 50;
  constexpr std::uint32_t kSleepingCores = 3;
  ConvolutionSteps steps;
  steps.Begin(StepsOf(kWakeSteps), false, 0.0f);
  std::atomic<std::uint32_t> ran_to_bound{0}, through{0};
  std::vector<std::thread> cores;
  for (std::uint32_t c = 0; c < kSleepingCores; ++c) {
    cores.emplace_back([&] {
      for (std::uint32_t step = 0; step < kWakeSteps; ++step) {
        const auto start = std::chrono::steady_clock::now();
        steps.AwaitOpen(step);
        if (std::chrono::steady_clock::now() - start >= kLongestSleep) ran_to_bound.fetch_add(1);
        through.fetch_add(1);
      }
    });
  }
  for (std::uint32_t step = 0; step < kWakeSteps; ++step) {
    // Every core waits for this step, long enough to pass its spins and
    // yields.
    while (through.load() < step * kSleepingCores) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    steps.Open(step);
  }
  for (std::thread& core : cores) core.join();
  EXPECT_LE(ran_to_bound.load(), kWakeSteps / 10);
}

}  // namespace
}  // namespace kova
