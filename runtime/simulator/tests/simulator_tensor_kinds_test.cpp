// Binary, dense, slice, transpose and resize models made with onnx.helper,
// compiled by the QB5590 compiler single- and multi-unit and run on board
// type 0 through the runtime's exports; the references are numpy's float64
// results (fixtures/make_tensor_kind_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(KOVA_TENSOR_KIND_FIXTURES) / name;
}

struct Case {
  std::string name;
  Compare compare;                 // exact: data movers and nearest resize
  std::string multi_unit_refusal;  // empty: accepted in multi-unit mode
  bool sums_partials;              // multi-unit adds partial averages in another order
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::ifstream list(Fixture("cases.txt"));
  std::string name, kind, multi_unit;
  while (list >> name >> kind >> multi_unit) {
    const std::string refusal =
        multi_unit == "dense" ? "Dense operand is not supported in multi-unit mode" : "";
    const bool sums_partials = multi_unit == "average" || name.find("gap") != std::string::npos;
    cases.push_back(
        {name, kind == "exact" ? Compare::kExact : Compare::kAccumulating, refusal, sums_partials});
  }
  return cases;
}

TEST(SimulatorTensorKindsTest, MatchNumpyInSingleAndMultiUnitModeAndTheTwoAgree) {
  const std::vector<Case> cases = Cases();
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> input = ReadFloatFile(Fixture(c.name + ".input.bin"));
    const std::vector<float> reference = ReadFloatFile(Fixture(c.name + ".bin"));
    std::vector<float> single;
    for (bool multi_unit : {false, true}) {
      SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
      const CompiledModel model(Fixture(c.name + ".onnx"), multi_unit);
      if (multi_unit && !c.multi_unit_refusal.empty()) {
        EXPECT_EQ(model.result(), KOVA_COMPILER_RESULT_INVALID_MODEL);
        EXPECT_NE(std::string(KOVA_COMPILER_GetLastError()).find(c.multi_unit_refusal),
                  std::string::npos)
            << KOVA_COMPILER_GetLastError();
        continue;
      }
      ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
      const std::vector<float> output = RunOneFrame(model, input);
      ExpectMatchesReference(output, reference, c.compare);
      if (!multi_unit) {
        single = output;
      } else if (!c.sums_partials) {
        EXPECT_EQ(output, single);
      }
    }
  }
}

// Four units running one model at once (their clusters and cores share
// nothing) all give the reference.
TEST(SimulatorTensorKindsTest, FourUnitsRunningOneModelAllGiveTheReference) {
  for (const std::string name :
       {"add_pixel_first_prelu", "transpose_231", "resize_linear_half_pixel"}) {
    SCOPED_TRACE(name);
    const CompiledModel model(Fixture(name + ".onnx"), false);
    ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
    SimulatedBoard board({&model, &model, &model, &model});
    const std::vector<std::vector<float>> outputs =
        board.RunEveryUnit(ReadFloatFile(Fixture(name + ".input.bin")));
    const std::vector<float> reference = ReadFloatFile(Fixture(name + ".bin"));
    for (std::uint32_t unit = 0; unit < 4; ++unit) {
      SCOPED_TRACE(unit);
      ExpectMatchesReference(outputs[unit], reference,
                             name == "transpose_231" ? Compare::kExact : Compare::kAccumulating);
    }
  }
}

}  // namespace
}  // namespace kova::testing
