// The steps of a convolution shared by a cluster's threads: every core's
// part of every step runs exactly once, a core's parts in step order,
// whichever threads take them, also where one core's thread never comes;
// and a thread still walking an earlier call's steps runs none of the
// next call's parts.
#include <gtest/gtest.h>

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

// The cluster CPU's side: it opens each step once the parts of the step
// before have finished, running any part nobody has begun.
void RunCall(ConvolutionSteps& steps) {
  for (std::uint32_t k = 0; k < steps.Count(); ++k) {
    const std::uint32_t step = steps.First() + k;
    if (k != 0) {
      for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.RunIfFree(c, step - 1);
      for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) steps.AwaitFinished(c, step - 1);
    }
    steps.Open(step);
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

}  // namespace
}  // namespace kova
