// Seeded random small networks (fixtures/make_random_networks.py) compiled
// single-unit and multi-unit and run on board type 0 against numpy's float64
// results: the combinations of layers the hand-made table leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_RANDOM_NETWORK_FIXTURES;
// The generator's SEEDS.
constexpr int kSeeds = 400;

// What the compiler refuses on purpose for some drawn networks.
const char* const kKnownRefusals[] = {
    "Row concatenation is not supported in multi-unit mode",
    "Flatten of more than one row is not supported in multi-unit mode",
    "Dense operand is not supported in multi-unit mode",
    // An activation after a layer without one, or after a tensor that
    // another layer reads as it is.
    "ERROR: Unsupported model layer Relu.",
    "ERROR: Unsupported model layer LeakyRelu.",
    "ERROR: Unsupported model layer PRelu.",
    // PRelu after a layer without slopes.
    "Invalid relu type",
    // Nearest resizes whose rounding picks other values than repeating each.
    "Invalid nearest mode",
};

bool IsKnownRefusal(const std::string& error) {
  for (const char* refusal : kKnownRefusals) {
    if (error.find(refusal) != std::string::npos) return true;
  }
  return false;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The run's output, or nothing when the compiler refused the network with a
// known text.
std::optional<std::vector<float>> CompileAndRun(const std::string& name, bool multi_unit) {
  const CompiledModel model(kFixtures / (name + ".onnx"), multi_unit);
  if (model.result() != 0) {
    const std::string error = KOVA_COMPILER_GetLastError();
    EXPECT_TRUE(IsKnownRefusal(error)) << "refused: " << error;
    return std::nullopt;
  }
  return RunOneFrame(model, ReadFloatFile(kFixtures / (name + ".input.bin")));
}

class RandomNetworkTest : public ::testing::TestWithParam<int> {};

TEST_P(RandomNetworkTest, SingleAndMultiUnitMatchNumpyAndEachOther) {
  const std::string name = "net_" + std::to_string(GetParam());
  const std::string description = ReadText(kFixtures / (name + ".txt"));
  ASSERT_FALSE(description.empty()) << name << ".txt missing";
  SCOPED_TRACE(description);
  const std::vector<float> reference = ReadFloatFile(kFixtures / (name + ".output.bin"));
  std::optional<std::vector<float>> single, multi;
  {
    SCOPED_TRACE("single-unit");
    single = CompileAndRun(name, false);
    if (single) ExpectMatchesReference(*single, reference, Compare::kAccumulating);
  }
  {
    SCOPED_TRACE("multi-unit");
    multi = CompileAndRun(name, true);
    if (multi) ExpectMatchesReference(*multi, reference, Compare::kAccumulating);
  }
  // Units sum a global average's partial results in another order.
  const bool sums_partials = description.rfind("gap\n", 0) == 0;
  if (single && multi && !sums_partials) {
    EXPECT_EQ(*multi, *single) << "multi-unit differs from single-unit";
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomNetworkTest, ::testing::Range(0, kSeeds),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "net_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kova::testing
