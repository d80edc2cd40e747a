/*
 * Test helpers that compile a model through the compiler library, load up to four compiled models
 * as the units of one runtime instance, and drive frames through them. CompiledModel owns the
 * words the compiler returns and frees them on destruction, and SimulatedBoard passes those words
 * to KOVA_Initialize. A frame goes through Process, then WaitForFrame polling Status, then Output
 * or Outputs. Failures are recorded as non-fatal gtest expectations, so a test goes on after one
 * and sees empty or sentinel results.
 */
#include "compiled_model_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kova::testing {

CompiledModel::CompiledModel(const std::filesystem::path& onnx_file, bool multi_unit) {
  const std::vector<char> onnx = ReadFileBytes(onnx_file);
  result_ = KOVA_COMPILER_CompileONNX(multi_unit ? 1 : 0, 1, onnx.data(),
                                      static_cast<std::uint32_t>(onnx.size()), &words_, &size_);
}

CompiledModel::CompiledModel(const std::string& darknet_cfg,
                             const std::vector<char>& darknet_weights, bool multi_unit) {
  result_ = KOVA_COMPILER_CompileDarkNet(
      multi_unit ? 1 : 0, 1, darknet_cfg.data(), static_cast<std::uint32_t>(darknet_cfg.size()),
      darknet_weights.data(), static_cast<std::uint32_t>(darknet_weights.size()), &words_, &size_);
}

CompiledModel::~CompiledModel() {
  // The compiler's words are given back only when it returned any.
  if (words_ != nullptr) KOVA_COMPILER_FreeModel(1, words_);
}

SimulatedBoard::SimulatedBoard(const std::vector<const CompiledModel*>& units,
                               std::uint32_t board_type)
    : units_(static_cast<std::uint32_t>(std::min<std::size_t>(units.size(), 4))) {
  EXPECT_LE(units.size(), 4u) << "a board has four units";
  EXPECT_EQ(KOVA_Create(&handle_), KOVA_RESULT_OK);
  // Units without a model are passed as null pointers with size zero.
  const std::uint32_t* models[4] = {};
  std::uint32_t sizes[4] = {};
  for (std::uint32_t u = 0; u < units_; ++u) {
    models[u] = units[u]->words();
    sizes[u] = units[u]->size();
  }
  EXPECT_EQ(KOVA_Initialize(handle_, board_type, 0, 0, models, sizes), KOVA_RESULT_OK);
}

SimulatedBoard::~SimulatedBoard() { KOVA_Destroy(handle_); }

KOVA_MODEL_INFO SimulatedBoard::ModelInfo(std::uint32_t unit) {
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle_, unit, &info), KOVA_RESULT_OK);
  return info;
}

KOVA_RESULT SimulatedBoard::Process(std::uint32_t unit, const std::vector<float>& input) {
  const float* inputs[] = {input.data()};
  return KOVA_Process(handle_, unit, inputs);
}

KOVA_RESULT SimulatedBoard::Process(std::uint32_t unit,
                                    const std::vector<std::vector<float>>& inputs) {
  std::vector<const float*> tensors;
  for (const std::vector<float>& input : inputs) tensors.push_back(input.data());
  return KOVA_Process(handle_, unit, tensors.data());
}

std::uint32_t SimulatedBoard::Status(std::uint32_t unit) {
  // 99 is left when the call fails; since it is not 1, WaitForFrame stops instead of spinning
  // forever.
  std::uint32_t status = 99;
  EXPECT_EQ(KOVA_GetStatus(handle_, unit, &status), KOVA_RESULT_OK);
  return status;
}

void SimulatedBoard::WaitForFrame(std::uint32_t unit) {
  // Busy-waits for as long as the status is 1; any other value ends the wait.
  while (Status(unit) == 1) {
  }
}

std::vector<float> SimulatedBoard::Output(std::uint32_t unit) {
  std::vector<std::vector<float>> outputs = Outputs(unit);
  EXPECT_FALSE(outputs.empty()) << "unit " << unit << " gives no output";
  // An empty vector is returned when the unit reports no outputs.
  return outputs.empty() ? std::vector<float>{} : std::move(outputs.front());
}

std::vector<std::vector<float>> SimulatedBoard::Outputs(std::uint32_t unit) {
  const KOVA_MODEL_INFO info = ModelInfo(unit);
  // The model's output count is clamped to the length of the info's outputs array.
  const std::uint32_t count = std::min<std::uint32_t>(info.output_count, std::size(info.outputs));
  std::vector<std::vector<float>> outputs;
  std::vector<float*> tensors;
  for (std::uint32_t k = 0; k < count; ++k) {
    const KOVA_TENSOR_SHAPE& shape = info.outputs[k];
    // Each buffer holds width * height * depth floats, one for each element of the output's shape.
    outputs.emplace_back(std::size_t{shape.width} * shape.height * shape.depth);
  }
  for (std::vector<float>& output : outputs) tensors.push_back(output.data());
  double fps = -1.0;
  EXPECT_EQ(KOVA_GetOutput(handle_, unit, tensors.data(), &fps), KOVA_RESULT_OK);
  // The frame rate the runtime reports is expected to be exactly zero.
  EXPECT_EQ(fps, 0.0);
  return outputs;
}

std::vector<std::vector<float>> SimulatedBoard::RunEveryUnit(const std::vector<float>& input) {
  // Every unit is given its frame before any is waited on, so all of them can work at once.
  for (std::uint32_t unit = 0; unit < units_; ++unit) {
    EXPECT_EQ(Process(unit, input), KOVA_RESULT_OK) << "unit " << unit;
  }
  std::vector<std::vector<float>> outputs;
  for (std::uint32_t unit = 0; unit < units_; ++unit) {
    WaitForFrame(unit);
    outputs.push_back(Output(unit));
  }
  return outputs;
}

std::vector<float> RunOneFrame(const CompiledModel& model, const std::vector<float>& input) {
  SimulatedBoard board({&model});
  EXPECT_EQ(board.Process(0, input), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  return board.Output(0);
}

}  // namespace kova::testing
