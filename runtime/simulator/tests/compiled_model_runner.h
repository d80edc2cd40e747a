#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_files.h"
#include "kova.h"
#include "kova_compiler.h"

namespace kova::testing {

// A model compiled for the QB5590 family from an ONNX file or a DarkNet
// configuration with its weights, returned to the compiler at the end.
class CompiledModel {
 public:
  CompiledModel(const std::filesystem::path& onnx_file, bool multi_unit);
  CompiledModel(const std::string& darknet_cfg, const std::vector<char>& darknet_weights,
                bool multi_unit);
  ~CompiledModel();
  CompiledModel(const CompiledModel&) = delete;
  CompiledModel& operator=(const CompiledModel&) = delete;

  int result() const { return result_; }
  const std::uint32_t* words() const { return words_; }
  std::uint32_t size() const { return size_; }

 private:
  int result_ = -1;
  std::uint32_t* words_ = nullptr;
  std::uint32_t size_ = 0;
};

// A runtime instance on the simulated board (type 0), or on a board of
// another type (a virtual board), destroyed at the end.
class SimulatedBoard {
 public:
  explicit SimulatedBoard(const std::vector<const CompiledModel*>& units,
                          std::uint32_t board_type = KOVA_BOARD_TYPE_SIMULATOR);
  ~SimulatedBoard();
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  KOVA_MODEL_INFO ModelInfo(std::uint32_t unit);
  KOVA_RESULT Process(std::uint32_t unit, const std::vector<float>& input);
  // One tensor for each of the model's inputs, in order.
  KOVA_RESULT Process(std::uint32_t unit, const std::vector<std::vector<float>>& inputs);
  std::uint32_t Status(std::uint32_t unit);
  void WaitForFrame(std::uint32_t unit);
  // The first output, width x height x depth floats.
  std::vector<float> Output(std::uint32_t unit);
  // Every output, in order.
  std::vector<std::vector<float>> Outputs(std::uint32_t unit);
  // Hands `input` to every unit before waiting for any, then collects the
  // outputs in unit order.
  std::vector<std::vector<float>> RunEveryUnit(const std::vector<float>& input);
  std::uint32_t handle() const { return handle_; }

 private:
  std::uint32_t handle_ = 0;
  std::uint32_t units_ = 0;
};

// One frame of `model` alone on a new board.
std::vector<float> RunOneFrame(const CompiledModel& model, const std::vector<float>& input);

}  // namespace kova::testing
