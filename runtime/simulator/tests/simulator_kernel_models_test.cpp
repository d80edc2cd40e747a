// Convolution, depthwise convolution and pooling models made with
// onnx.helper, compiled by the QB5590 compiler and run on board type 0
// through the runtime's exports, against numpy's float64 results
// (fixtures/make_kernel_model_fixtures.py). Multi-unit runs split the rows
// over the four clusters, so they go through the seams between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "compiled_model_runner.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_KERNEL_MODEL_FIXTURES;

// Accumulating kernels: rtol 1e-4 with atol 1e-4 x max|ref|; max pooling
// moves values and must give them exactly.
void ExpectNumpy(const std::vector<float>& output, const std::vector<float>& expected, bool exact) {
  ASSERT_EQ(output.size(), expected.size());
  float largest = 0.0f;
  for (float v : expected) largest = std::max(largest, std::abs(v));
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (exact) {
      ASSERT_EQ(output[i], expected[i]) << i;
    } else {
      ASSERT_NEAR(output[i], expected[i], 1e-4f * std::abs(expected[i]) + 1e-4f * largest) << i;
    }
  }
}

std::vector<float> RunModel(const std::string& name, bool multi_unit) {
  const CompiledModel model(kFixtures / (name + ".onnx"), multi_unit);
  EXPECT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  if (model.result() != 0) return {};
  SimulatedBoard board({&model});
  EXPECT_EQ(board.Process(0, ReadFloatFile(kFixtures / (name + "_input.bin"))), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  return board.Output(0);
}

TEST(SimulatorKernelModelsTest, WindowKindsMatchNumpyAndMultiUnitMatchesSingleUnit) {
  const struct {
    const char* name;
    bool exact;
  } cases[] = {
      {"conv_relu", false},
      {"conv_stride2_leaky", false},
      {"conv_1x1_stride2", false},
      {"conv_prelu", false},
      {"depthwise_stride1", false},
      {"depthwise_stride2", false},
      {"max_pool_3x3_pad", true},
      {"max_pool_2x2", true},
      {"average_pool_3x3_stride2_pad", false},
      {"average_pool_3x3_pad_counted", false},
      {"sample_layers", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> expected = ReadFloatFile(kFixtures / (std::string(c.name) + ".bin"));
    const std::vector<float> single = RunModel(c.name, false);
    ExpectNumpy(single, expected, c.exact);
    const std::vector<float> multi = RunModel(c.name, true);
    ASSERT_EQ(multi.size(), single.size());
    for (std::size_t i = 0; i < multi.size(); ++i) ASSERT_EQ(multi[i], single[i]) << "multi-unit differs at " << i;
  }
}

}  // namespace
}  // namespace kova::testing
