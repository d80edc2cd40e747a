// Models of the light kinds made with onnx.helper, compiled by the QB5590
// compiler and run on board type 0 through the runtime's exports; the
// results are numpy's (fixtures/make_compiled_model_fixtures.py).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kova.h"
#include "kova_compiler.h"

namespace kova::testing {
namespace {

std::vector<char> ReadFile(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(KOVA_COMPILED_MODEL_FIXTURES) / name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<float> ReadFloats(const std::string& name) {
  const std::vector<char> bytes = ReadFile(name);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// A compiled model, returned to the compiler at the end.
class CompiledModel {
 public:
  CompiledModel(const std::string& name, bool multi_unit) {
    const std::vector<char> onnx = ReadFile(name + ".onnx");
    result_ = KOVA_COMPILER_CompileONNX(multi_unit ? 1 : 0, 1, onnx.data(), static_cast<std::uint32_t>(onnx.size()),
                                        &words_, &size_);
  }
  ~CompiledModel() {
    if (words_ != nullptr) KOVA_COMPILER_FreeModel(1, words_);
  }
  int result() const { return result_; }
  const std::uint32_t* words() const { return words_; }
  std::uint32_t size() const { return size_; }

 private:
  int result_ = -1;
  std::uint32_t* words_ = nullptr;
  std::uint32_t size_ = 0;
};

// A runtime instance on the simulated board, destroyed at the end.
class SimulatedBoard {
 public:
  explicit SimulatedBoard(const std::vector<const CompiledModel*>& units) {
    EXPECT_EQ(KOVA_Create(&handle_), KOVA_RESULT_OK);
    const std::uint32_t* models[4] = {};
    std::uint32_t sizes[4] = {};
    for (std::size_t u = 0; u < units.size(); ++u) {
      models[u] = units[u]->words();
      sizes[u] = units[u]->size();
    }
    EXPECT_EQ(KOVA_Initialize(handle_, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes), KOVA_RESULT_OK);
  }
  ~SimulatedBoard() { KOVA_Destroy(handle_); }

  KOVA_RESULT Process(std::uint32_t unit, const std::vector<float>& input) {
    const float* inputs[] = {input.data()};
    return KOVA_Process(handle_, unit, inputs);
  }
  std::uint32_t Status(std::uint32_t unit) {
    std::uint32_t status = 99;
    EXPECT_EQ(KOVA_GetStatus(handle_, unit, &status), KOVA_RESULT_OK);
    return status;
  }
  void WaitForFrame(std::uint32_t unit) {
    while (Status(unit) == 1) {
    }
  }
  std::vector<float> Output(std::uint32_t unit) {
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle_, unit, &info), KOVA_RESULT_OK);
    const KOVA_TENSOR_SHAPE& shape = info.outputs[0];
    std::vector<float> output(std::size_t{shape.width} * shape.height * shape.depth);
    float* outputs[] = {output.data()};
    double fps = -1.0;
    EXPECT_EQ(KOVA_GetOutput(handle_, unit, outputs, &fps), KOVA_RESULT_OK);
    EXPECT_EQ(fps, 0.0);
    return output;
  }

 private:
  std::uint32_t handle_ = 0;
};

void ExpectMatches(const std::vector<float>& output, const std::vector<float>& expected, float tolerance) {
  ASSERT_EQ(output.size(), expected.size());
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (tolerance == 0.0f) {
      ASSERT_EQ(output[i], expected[i]) << i;
    } else {
      ASSERT_NEAR(output[i], expected[i], tolerance) << i;
    }
  }
}

struct Case {
  const char* name;
  const char* input;
  float tolerance;  // 0: bit-exact
};

TEST(SimulatorCompiledModelsTest, LightKindsMatchNumpyInSingleAndMultiUnitMode) {
  const Case cases[] = {
      {"abs_clip", "input", 0.0f},       {"sigmoid", "input", 1e-6f}, {"concat", "input", 0.0f},
      {"global_average_pool", "input", 1e-6f}, {"flatten", "small_input", 0.0f},
  };
  for (const Case& c : cases) {
    for (bool multi_unit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (multi_unit ? " multi-unit" : " single-unit"));
      const CompiledModel model(c.name, multi_unit);
      if (multi_unit && std::string(c.name) == "flatten") {
        // Several rows cannot be flattened across units.
        EXPECT_NE(model.result(), 0);
        continue;
      }
      ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
      SimulatedBoard board({&model});
      ASSERT_EQ(board.Process(0, ReadFloats(std::string(c.input) + ".bin")), KOVA_RESULT_OK);
      board.WaitForFrame(0);
      ExpectMatches(board.Output(0), ReadFloats(std::string(c.name) + ".bin"), c.tolerance);
    }
  }
}

TEST(SimulatorCompiledModelsTest, FourUnitsRunFourModels) {
  const char* names[] = {"abs_clip", "sigmoid", "concat", "global_average_pool"};
  const float tolerances[] = {0.0f, 1e-6f, 0.0f, 1e-6f};
  std::vector<std::unique_ptr<CompiledModel>> models;
  std::vector<const CompiledModel*> units;
  for (const char* name : names) {
    models.push_back(std::make_unique<CompiledModel>(name, false));
    ASSERT_EQ(models.back()->result(), 0) << KOVA_COMPILER_GetLastError();
    units.push_back(models.back().get());
  }
  SimulatedBoard board(units);
  const std::vector<float> input = ReadFloats("input.bin");
  for (std::uint32_t unit = 0; unit < 4; ++unit) ASSERT_EQ(board.Process(unit, input), KOVA_RESULT_OK);
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    SCOPED_TRACE(names[unit]);
    board.WaitForFrame(unit);
    ExpectMatches(board.Output(unit), ReadFloats(std::string(names[unit]) + ".bin"), tolerances[unit]);
  }
}

// Sixty sigmoids over 128 x 128 x 4 keep the cluster busy long after the
// frame's input has been handed over.
TEST(SimulatorCompiledModelsTest, StatusReadsBusyUntilTheFrameIsDone) {
  const CompiledModel model("sigmoid_chain", false);
  ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  SimulatedBoard board({&model});
  const std::vector<float> input = ReadFloats("chain_input.bin");
  ASSERT_EQ(board.Process(0, input), KOVA_RESULT_OK);
  EXPECT_EQ(board.Status(0), 1u);
  EXPECT_EQ(board.Process(0, input), KOVA_RESULT_INCOMPLETE);
  board.WaitForFrame(0);
  EXPECT_EQ(board.Status(0), 0u);
  ExpectMatches(board.Output(0), ReadFloats("sigmoid_chain.bin"), 1e-6f);
}

}  // namespace
}  // namespace kova::testing
