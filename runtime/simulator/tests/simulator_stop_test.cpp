// Stopping a board whose frame never ends: no host call waits for it
// without a bound, and every thread of the board ends.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "c_kova_simulator.h"
#include "model_builder.h"
#include "process_threads.h"

namespace kova::testing {
namespace {

constexpr std::uint32_t kStoppedWidth = 4;
constexpr std::uint32_t kStoppedHeight = 3;
constexpr std::uint32_t kStoppedDepth = 2;

std::vector<std::uint32_t> StoppedAbsModel() {
  ModelBuilder model;
  model.Output(model.Abs(model.Input(kStoppedWidth, kStoppedHeight, kStoppedDepth)));
  return model.Build();
}

std::uint32_t Status(const C_KOVA_SIMULATOR& simulator, std::uint32_t unit) {
  std::uint32_t status = 99;
  EXPECT_EQ(simulator.GetStatus(unit, &status), KOVA_SIMULATOR_OK);
  return status;
}

// A host that opens a frame and never hands its input over leaves the
// cluster waiting in the handshake for a partner that never comes: its
// unit stays busy. Release stops it after a short wait, and the instance
// runs frames again after a new Initialize.
TEST(SimulatorStopTest, StopEndsAClusterWhoseFrameNeverEnds) {
  const int threads_before = BaselineThreadCount();
  C_KOVA_SIMULATOR simulator;
  const std::vector<std::uint32_t> model = StoppedAbsModel();
  const std::uint32_t* models[4] = {model.data(), model.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size()),
                                  static_cast<std::uint32_t>(model.size())};
  ASSERT_EQ(simulator.Initialize(models, sizes), KOVA_SIMULATOR_OK);

  simulator.SharedRecord(1).host_cpu_sync.Sync(HOST_SYNC_NUM);
  while (Status(simulator, 1) == 0) {
  }
  const auto status_start = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(simulator, 1), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - status_start, std::chrono::seconds(1));
  const std::vector<float> input(kStoppedWidth * kStoppedHeight * kStoppedDepth, -2.0f);
  const float* inputs[] = {input.data()};
  EXPECT_EQ(simulator.Process(1, inputs), KOVA_SIMULATOR_INCOMPLETE);

  const auto stop_start = std::chrono::steady_clock::now();
  simulator.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stop_start, std::chrono::seconds(10));
  EXPECT_EQ(ThreadCount(), threads_before);

  ASSERT_EQ(simulator.Initialize(models, sizes), KOVA_SIMULATOR_OK);
  ASSERT_EQ(simulator.Process(1, inputs), KOVA_SIMULATOR_OK);
  while (Status(simulator, 1) == 1) {
  }
  std::vector<float> output(input.size());
  float* outputs[] = {output.data()};
  ASSERT_EQ(simulator.GetOutput(1, outputs), KOVA_SIMULATOR_OK);
  EXPECT_EQ(output, std::vector<float>(input.size(), 2.0f));
}

}  // namespace
}  // namespace kova::testing
