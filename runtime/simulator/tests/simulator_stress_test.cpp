// Many short frames of a barrier-heavy network (fixtures/
// make_convolution_chain.py: 200 small convolutions with ReLU) on several
// simulated boards at once, single- and multi-unit, with all of the
// process's threads on two processors. Threads then outnumber cores many
// times over, partners are often away and waits reach their sleep: a lost
// wake-up stalls a frame until a sleep's bound ends it, and wrong data
// shows against numpy. Run alone: ctest -L stress.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_CONVOLUTION_CHAIN_FIXTURES;
constexpr int kFramesPerBoard = 5;

// Keeps the process on the first two processors it may use.
void UseTwoProcessors() {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
}

TEST(SimulatorStressTest, ManyShortFramesOnSeveralBoardsAtOnce) {
  UseTwoProcessors();
  const CompiledModel single_unit(kFixtures / "convolution_chain.onnx", false);
  const CompiledModel multi_unit(kFixtures / "convolution_chain.onnx", true);
  ASSERT_EQ(single_unit.result(), 0);
  ASSERT_EQ(multi_unit.result(), 0);
  const std::vector<float> input = ReadFloatFile(kFixtures / "input.bin");
  const std::vector<float> reference = ReadFloatFile(kFixtures / "reference.bin");

  // A single-unit model on all four units of a board, a multi-unit model
  // over its four clusters: twenty simulator threads per board either way.
  const auto run_frames = [&](const CompiledModel& model, std::size_t units) {
    SimulatedBoard board(std::vector<const CompiledModel*>(units, &model));
    for (int frame = 0; frame < kFramesPerBoard; ++frame) {
      for (const std::vector<float>& output : board.RunEveryUnit(input)) {
        ExpectMatchesReference(output, reference, Compare::kAccumulating);
      }
    }
  };
  std::vector<std::thread> boards;
  for (int pair = 0; pair < 2; ++pair) {
    boards.emplace_back(run_frames, std::cref(single_unit), 4);
    boards.emplace_back(run_frames, std::cref(multi_unit), 1);
  }
  for (std::thread& board : boards) board.join();
}

}  // namespace
}  // namespace kova::testing
