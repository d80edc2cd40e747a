// Instances destroyed in the middle of frames of large convolutions, over
// and over, on the simulator and on QB5590-family virtual boards: nothing a
// board thread still reads is freed under it (the sanitizer jobs run this),
// and the next model's frames compute from its own weights, not from weight
// columns kept for the model stopped before it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"
#include "process_threads.h"
#include "virtual_board_library_handle.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_LARGE_CONVOLUTION_FIXTURES;

// Two models of one shape with different weights, their common input and
// numpy's results.
struct LargeConvolutions {
  LargeConvolutions()
      : models{CompiledModel(kFixtures / "large_convolution_0.onnx", false),
               CompiledModel(kFixtures / "large_convolution_1.onnx", false)},
        input(ReadFloatFile(kFixtures / "input.bin")),
        references{ReadFloatFile(kFixtures / "large_convolution_0.output.bin"),
                   ReadFloatFile(kFixtures / "large_convolution_1.output.bin")} {
    for (const CompiledModel& model : models)
      EXPECT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  }
  CompiledModel models[2];
  std::vector<float> input;
  std::vector<float> references[2];
};

// A whole frame of each model matches numpy. Returns how long the frames took.
std::chrono::steady_clock::duration RunBothModels(const LargeConvolutions& networks,
                                                  std::uint32_t board_type) {
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    SimulatedBoard board({&networks.models[k]}, board_type);
    EXPECT_EQ(board.Process(0, networks.input), KOVA_RESULT_OK);
    board.WaitForFrame(0);
    ExpectMatchesReference(board.Output(0), networks.references[k], Compare::kAccumulating);
  }
  return (std::chrono::steady_clock::now() - start) / 2;
}

class StopDuringFrameTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  // The test holds the board libraries, so that the boards outlive each
  // instance, as they do for a host that keeps running.
  VirtualBoardLibraryHandle qb5590_{"libqb5590load.so"};
  VirtualBoardLibraryHandle tz_ludrik_{"libtz_ludrik_load.so"};
  LargeConvolutions networks_;
};

TEST_P(StopDuringFrameTest, DestroyAnywhereInAFrame) {
  const std::uint32_t board_type = GetParam();
  const int threads = BaselineThreadCount();
  const auto frame = RunBothModels(networks_, board_type);
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    auto board = std::make_unique<SimulatedBoard>(
        std::vector<const CompiledModel*>{&networks_.models[cycle % 2]}, board_type);
    ASSERT_EQ(board->Process(0, networks_.input), KOVA_RESULT_OK);
    std::this_thread::sleep_for(frame * cycle / 20);
    board.reset();
  }
  RunBothModels(networks_, board_type);
  EXPECT_EQ(ThreadCount(), threads);
}

// ProcessStream while the frame of a Process runs, then Destroy.
TEST_P(StopDuringFrameTest, DestroyAfterProcessStreamFollowsProcess) {
  const std::uint32_t board_type = GetParam();
  for (int cycle = 0; cycle < 15; ++cycle) {
    SCOPED_TRACE(cycle);
    SimulatedBoard board({&networks_.models[cycle % 2]}, board_type);
    const float* inputs[] = {networks_.input.data()};
    ASSERT_EQ(KOVA_Process(board.handle(), 0, inputs), KOVA_RESULT_OK);
    const KOVA_RESULT streamed = KOVA_ProcessStream(board.handle(), 0, inputs);
    EXPECT_TRUE(streamed == KOVA_RESULT_OK || streamed == KOVA_RESULT_INCOMPLETE) << streamed;
  }
  RunBothModels(networks_, board_type);
}

INSTANTIATE_TEST_SUITE_P(BoardTypes, StopDuringFrameTest,
                         ::testing::Values(KOVA_BOARD_TYPE_SIMULATOR, KOVA_BOARD_TYPE_QB5590,
                                           KOVA_BOARD_TYPE_TZ_LUDRIK),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                           return "type" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kova::testing
