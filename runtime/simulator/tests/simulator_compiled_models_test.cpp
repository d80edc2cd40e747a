// Models of the light kinds made with onnx.helper, compiled by the QB5590
// compiler and run on board type 0 through the runtime's exports; the
// results are numpy's (fixtures/make_compiled_model_fixtures.py).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

// One frame on a simulated board; the output as the runtime delivers it.
std::vector<float> RunOnSimulator(const CompiledModel& model, const std::vector<float>& input) {
  std::uint32_t handle = 0;
  EXPECT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  const std::uint32_t* models[4] = {model.words()};
  const std::uint32_t sizes[4] = {model.size()};
  EXPECT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes), KOVA_RESULT_OK);
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_OK);
  const float* inputs[] = {input.data()};
  EXPECT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
  std::uint32_t status = 1;
  while (status == 1) EXPECT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
  const KOVA_TENSOR_SHAPE& shape = info.outputs[0];
  std::vector<float> output(std::size_t{shape.width} * shape.height * shape.depth);
  float* outputs[] = {output.data()};
  double fps = -1.0;
  EXPECT_EQ(KOVA_GetOutput(handle, 0, outputs, &fps), KOVA_RESULT_OK);
  EXPECT_EQ(fps, 0.0);
  KOVA_Destroy(handle);
  return output;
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
      const std::vector<float> output = RunOnSimulator(model, ReadFloats(std::string(c.input) + ".bin"));
      const std::vector<float> expected = ReadFloats(std::string(c.name) + ".bin");
      ASSERT_EQ(output.size(), expected.size());
      for (std::size_t i = 0; i < output.size(); ++i) {
        if (c.tolerance == 0.0f) {
          ASSERT_EQ(output[i], expected[i]) << i;
        } else {
          ASSERT_NEAR(output[i], expected[i], c.tolerance) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kova::testing
