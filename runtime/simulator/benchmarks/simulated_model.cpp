/*
 * Reads the benchmarks' generated files, compares the simulator's interleaved output with a planar
 * reference, and wraps one compiled network in a simulator instance. The constructor compiles,
 * creates, initialises and queries in that order, stopping at the first failure with `error_` set.
 * RunFrame runs a single frame, and the destructor releases only what the constructor got.
 */
#include "simulated_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kova.h"
#include "kova_compiler.h"

namespace kova::benchmarks {

std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<float> ReadFloats(const std::string& path) {
  const std::vector<char> bytes = ReadBytes(path);
  // Trailing bytes short of a whole float are dropped: 10 bytes give 2 values. The bytes are
  // copied as they are, in the host's order.
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

bool InterleavedMatchesPlanar(const std::vector<float>& output, const std::vector<float>& planar,
                              std::size_t channels) {
  if (output.size() != planar.size() || channels == 0) return false;
  // One plane is H x W values of a single channel.
  const std::size_t plane = planar.size() / channels;
  float largest = 0.0f;
  // The largest magnitude scales the absolute tolerance, so values near zero are judged against
  // the tensor's range.
  for (float v : planar) largest = std::max(largest, std::abs(v));
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Interleaved index i is channel i % channels of pixel i / channels: with 32 channels, i = 65
    // is channel 1 of pixel 2, planar index plane + 2.
    const float expected = planar[(i % channels) * plane + i / channels];
    // Written as a negated <= so that a NaN on either side fails the match.
    if (!(std::abs(output[i] - expected) <= 1e-4f * std::abs(expected) + 1e-4f * largest))
      return false;
  }
  return true;
}

SimulatedModel::SimulatedModel(const std::vector<char>& onnx, bool multi_unit) {
  std::uint32_t words = 0;
  // On a failed compile `model_` stays null, so the destructor frees no image.
  if (KOVA_COMPILER_CompileONNX(multi_unit ? 1 : 0, KOVA_TARGET_BOARD_TYPE_QB5590, onnx.data(),
                                static_cast<std::uint32_t>(onnx.size()), &model_, &words) != 0) {
    error_ = KOVA_COMPILER_GetLastError();
    return;
  }
  // `created_` makes the destructor destroy only a handle that was really created.
  created_ = KOVA_Create(&handle_) == KOVA_RESULT_OK;
  // Only the first of the four entries is set, the rest null and zero: the one model goes to unit
  // 0.
  const std::uint32_t* models[4] = {model_};
  std::uint32_t sizes[4] = {words};
  KOVA_MODEL_INFO info{};
  if (!created_ ||
      KOVA_Initialize(handle_, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes) != KOVA_RESULT_OK ||
      KOVA_GetModelInfo(handle_, 0, &info) != KOVA_RESULT_OK) {
    error_ = "KOVA_Initialize failed";
    return;
  }
  const KOVA_TENSOR_SHAPE& shape = info.outputs[0];
  // Only the first output is sized. The size_t first factor keeps the product from overflowing 32
  // bits.
  output_size_ = std::size_t{shape.width} * shape.height * shape.depth;
}

SimulatedModel::~SimulatedModel() {
  if (created_) KOVA_Destroy(handle_);
  if (model_ != nullptr) KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB5590, model_);
}

bool SimulatedModel::RunFrame(const float* input, float* output) {
  const float* inputs[] = {input};
  float* outputs[] = {output};
  if (KOVA_Process(handle_, 0, inputs) != KOVA_RESULT_OK) return false;
  std::uint32_t status = 1;
  while (status == 1) KOVA_GetStatus(handle_, 0, &status);
  double fps = 0.0;
  // The frame rate is read and thrown away.
  return KOVA_GetOutput(handle_, 0, outputs, &fps) == KOVA_RESULT_OK;
}

}  // namespace kova::benchmarks
