// The declared-outputs table (make_declared_outputs.py): graph outputs read
// by activations or by other layers, layers that reach no declared output,
// LSTMs with outputs left out, Concats at the QB3340 engine's ten sources
// and a transposed convolution. On each family (QB3340 on the virtual
// board, QB5590 single- and multi-unit on board type 0) a network either
// returns exactly the outputs its graph declares, in node order, right
// against numpy's float64 answers, or is refused at compile with a text
// naming the node; none compiles and then fails to load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "compiled_network.h"
#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

// C x H x W values as the QB5590 family takes them: depth innermost,
// padded to even.
std::vector<float> InterleavedInput(const std::vector<float>& values, const Shape& shape) {
  const std::size_t depth = shape.channels + shape.channels % 2;
  std::vector<float> interleaved(depth * shape.height * shape.width, 0.0f);
  for (std::size_t c = 0; c < shape.channels; ++c) {
    for (std::size_t y = 0; y < shape.height; ++y) {
      for (std::size_t x = 0; x < shape.width; ++x) {
        interleaved[(y * shape.width + x) * depth + c] =
            values[(c * shape.height + y) * shape.width + x];
      }
    }
  }
  return interleaved;
}

const Case* CaseOf(const Expectation& e) {
  for (const Case& c : CachedCasesIn(e.folder)) {
    if (c.name == e.name) return &c;
  }
  ADD_FAILURE() << "no numpy answers for " << e.name;
  return nullptr;
}

void CheckOnTheSimulator(const Expectation& e, bool multi_unit) {
  SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
  const testing::CompiledModel model(e.folder + "/" + e.name + ".onnx", multi_unit);
  const std::string error = model.result() != 0 ? KOVA_COMPILER_GetLastError() : "";
  if (e.outcome == "refused") {
    EXPECT_NE(model.result(), 0);
    EXPECT_NE(error.find(e.text), std::string::npos) << error;
    return;
  }
  ASSERT_EQ(model.result(), 0) << error;
  const Case* c = CaseOf(e);
  if (c == nullptr) return;
  testing::SimulatedBoard board({&model});
  const KOVA_MODEL_INFO info = board.ModelInfo(0);
  ASSERT_EQ(info.output_count, c->results.size());
  const auto input = emulator_test::ReadValues<float>(c->input());
  ASSERT_EQ(input.size(), c->in.count());
  ASSERT_EQ(board.Process(0, InterleavedInput(input, c->in)), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  ExpectResults(*c, board.Outputs(0), 1e-5);
}

class DeclaredOutputsQb3340 : public ::testing::TestWithParam<Expectation> {};

TEST_P(DeclaredOutputsQb3340, ReturnsTheDeclaredOutputsOrIsRefusedNamingTheNode) {
  CheckExpectation(GetParam(), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Networks, DeclaredOutputsQb3340,
                         ::testing::ValuesIn(Expectations(DECLARED_OUTPUTS, false)),
                         [](const auto& info) { return info.param.name; });

class DeclaredOutputsQb5590 : public ::testing::TestWithParam<Expectation> {};

TEST_P(DeclaredOutputsQb5590, ReturnsTheDeclaredOutputsOrIsRefusedNamingTheNode) {
  CheckOnTheSimulator(GetParam(), false);
  CheckOnTheSimulator(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Networks, DeclaredOutputsQb5590,
                         ::testing::ValuesIn(Expectations(DECLARED_OUTPUTS, false,
                                                          "expectations_qb5590.txt")),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kova::qb3340_test
