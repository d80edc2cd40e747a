#pragma once

// Compiles ONNX fixtures for the QB5590 family and runs them on the
// simulated board (board type 0) through the runtime's exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kova.h"
#include "kova_compiler.h"

namespace kova::testing {

inline std::vector<char> ReadFile(const std::string& directory, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(directory) / name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

inline std::vector<float> ReadFloats(const std::string& directory, const std::string& name) {
  const std::vector<char> bytes = ReadFile(directory, name);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// A compiled model, returned to the compiler at the end.
class CompiledModel {
 public:
  CompiledModel(const std::string& directory, const std::string& name, bool multi_unit) {
    const std::vector<char> onnx = ReadFile(directory, name + ".onnx");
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

}  // namespace kova::testing
