// Models of the light kinds made with onnx.helper, compiled by the QB5590
// compiler and run on board type 0 through the runtime's exports; the
// results are numpy's (fixtures/make_compiled_model_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

// Joins a name onto the compile-time directory KOVA_COMPILED_MODEL_FIXTURES, which holds both the
// .onnx models and the .bin float files.
std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(KOVA_COMPILED_MODEL_FIXTURES) / name;
}

// Reads a .bin fixture as floats, for the inputs and for numpy's expected outputs alike.
std::vector<float> ReadFloats(const std::string& name) { return ReadFloatFile(Fixture(name)); }

// One row per model: name selects both name.onnx and its expected output name.bin, and input
// selects input.bin.
struct Case {
  const char* name;
  const char* input;
  float tolerance;  // 0: bit-exact
};

TEST(SimulatorCompiledModelsTest, LightKindsMatchNumpyInSingleAndMultiUnitMode) {
  const Case cases[] = {
      {"abs_clip", "input", 0.0f},      {"sigmoid", "input", 1e-6f},
      {"concat", "input", 0.0f},        {"global_average_pool", "input", 1e-6f},
      {"flatten", "small_input", 0.0f},
  };
  // Each case is compiled and run twice, single-unit first and multi-unit second.
  for (const Case& c : cases) {
    for (bool multi_unit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (multi_unit ? " multi-unit" : " single-unit"));
      const CompiledModel model(Fixture(std::string(c.name) + ".onnx"), multi_unit);
      // For flatten in multi-unit mode, only the compiler's refusal is checked; nothing is run or
      // compared.
      if (multi_unit && std::string(c.name) == "flatten") {
        // Several rows cannot be flattened across units.
        EXPECT_NE(model.result(), 0);
        continue;
      }
      // A result of 0 means the model compiled; otherwise the compiler's last error message is
      // printed.
      ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
      const std::vector<float> output =
          RunOneFrame(model, ReadFloats(std::string(c.input) + ".bin"));
      ExpectWithin(output, ReadFloats(std::string(c.name) + ".bin"), c.tolerance);
    }
  }
}

// The four models are compiled single-unit and handed to the board in order, so unit k runs
// names[k] on the same input.bin. The entries of tolerances line up with names.
TEST(SimulatorCompiledModelsTest, FourUnitsRunFourModels) {
  const char* names[] = {"abs_clip", "sigmoid", "concat", "global_average_pool"};
  const float tolerances[] = {0.0f, 1e-6f, 0.0f, 1e-6f};
  // models owns the compiled models, while units holds plain pointers to them. The objects behind
  // each unique_ptr stay put when the vector grows, so the pointers do not go stale.
  std::vector<std::unique_ptr<CompiledModel>> models;
  std::vector<const CompiledModel*> units;
  for (const char* name : names) {
    models.push_back(std::make_unique<CompiledModel>(Fixture(std::string(name) + ".onnx"), false));
    ASSERT_EQ(models.back()->result(), 0) << KOVA_COMPILER_GetLastError();
    units.push_back(models.back().get());
  }
  SimulatedBoard board(units);
  const std::vector<std::vector<float>> outputs = board.RunEveryUnit(ReadFloats("input.bin"));
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    SCOPED_TRACE(names[unit]);
    ExpectWithin(outputs[unit], ReadFloats(std::string(names[unit]) + ".bin"), tolerances[unit]);
  }
}

// Sixty sigmoids over 128 x 128 x 4 keep the cluster busy long after the
// frame's input has been handed over.
TEST(SimulatorCompiledModelsTest, StatusReadsBusyUntilTheFrameIsDone) {
  const CompiledModel model(Fixture("sigmoid_chain.onnx"), false);
  ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  SimulatedBoard board({&model});
  const std::vector<float> input = ReadFloats("chain_input.bin");
  // Process returns OK as soon as the input has been handed over, while the frame is still
  // running.
  ASSERT_EQ(board.Process(0, input), KOVA_RESULT_OK);
  // A status of 1 means busy; it still reads 1 here because the chain is long.
  EXPECT_EQ(board.Status(0), 1u);
  // A second Process on a unit still busy with its frame returns KOVA_RESULT_INCOMPLETE.
  EXPECT_EQ(board.Process(0, input), KOVA_RESULT_INCOMPLETE);
  board.WaitForFrame(0);
  EXPECT_EQ(board.Status(0), 0u);
  ExpectWithin(board.Output(0), ReadFloats("sigmoid_chain.bin"), 1e-6f);
}

}  // namespace
}  // namespace kova::testing
