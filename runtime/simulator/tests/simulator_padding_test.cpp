// Window layers over a table of paddings (fixtures/make_padding_fixtures.py):
// every case compiled single-unit and multi-unit either runs on board type 0
// and matches numpy's float64 result, or is refused with the reader's pad
// text for its kind. Paddings that networks are exported with must run;
// paddings the layer records cannot hold must be refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_PADDING_FIXTURES;

struct PaddingCase {
  std::string name;
  std::string expectation;  // "runs", "refused" or "either"
  std::string refusal;
};

std::vector<PaddingCase> ReadCases() {
  std::vector<PaddingCase> cases;
  std::ifstream list(kFixtures / "cases.txt");
  for (std::string line; std::getline(list, line);) {
    const std::size_t first = line.find('|'), second = line.find('|', first + 1);
    if (second == std::string::npos) continue;
    cases.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                     line.substr(second + 1)});
  }
  return cases;
}

// Whether the case compiled (and then ran and matched).
bool CompileRunAndCompare(const PaddingCase& c, bool multi_unit) {
  SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
  const CompiledModel model(kFixtures / (c.name + ".onnx"), multi_unit);
  if (model.result() != 0) {
    EXPECT_NE(c.expectation, "runs") << KOVA_COMPILER_GetLastError();
    EXPECT_THAT(KOVA_COMPILER_GetLastError(), ::testing::HasSubstr(c.refusal));
    return false;
  }
  EXPECT_NE(c.expectation, "refused");
  const std::vector<float> output =
      RunOneFrame(model, ReadFloatFile(kFixtures / (c.name + ".input.bin")));
  const bool is_max = c.name.find("max_pool") != std::string::npos;
  ExpectMatchesReference(output, ReadFloatFile(kFixtures / (c.name + ".output.bin")),
                         is_max ? Compare::kExact : Compare::kAccumulating);
  return true;
}

TEST(PaddingTableTest, EveryPaddingRunsExactlyOrIsRefusedWithThePadText) {
  const std::vector<PaddingCase> cases = ReadCases();
  ASSERT_FALSE(cases.empty());
  int compiled = 0;
  for (const PaddingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool single = CompileRunAndCompare(c, false);
    const bool multi = CompileRunAndCompare(c, true);
    // The units split rows, not the reading of the padding.
    EXPECT_EQ(single, multi);
    compiled += single ? 1 : 0;
  }
  RecordProperty("compiled", compiled);
  RecordProperty("refused", static_cast<int>(cases.size()) - compiled);
}

}  // namespace
}  // namespace kova::testing
