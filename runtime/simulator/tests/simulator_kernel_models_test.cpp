// Convolution, depthwise convolution and pooling models made with
// onnx.helper, compiled by the QB5590 compiler and run on board type 0
// through the runtime's exports, against numpy's float64 results
// (fixtures/make_kernel_model_fixtures.py). Multi-unit runs split the rows
// over the four clusters, so they go through the seams between them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_KERNEL_MODEL_FIXTURES;

std::vector<float> RunModel(const std::string& name, bool multi_unit) {
  const CompiledModel model(kFixtures / (name + ".onnx"), multi_unit);
  EXPECT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  if (model.result() != 0) return {};
  return RunOneFrame(model, ReadFloatFile(kFixtures / (name + "_input.bin")));
}

TEST(SimulatorKernelModelsTest, WindowKindsMatchNumpyAndMultiUnitMatchesSingleUnit) {
  const struct {
    const char* name;
    bool exact;  // max pooling moves values and must give them exactly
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
    ExpectMatchesReference(single, expected, c.exact ? Compare::kExact : Compare::kAccumulating);
    const std::vector<float> multi = RunModel(c.name, true);
    ASSERT_EQ(multi.size(), single.size());
    for (std::size_t i = 0; i < multi.size(); ++i)
      ASSERT_EQ(multi[i], single[i]) << "multi-unit differs at " << i;
  }
}

}  // namespace
}  // namespace kova::testing
