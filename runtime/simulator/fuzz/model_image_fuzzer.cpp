// libFuzzer target: any bytes as a whole compiled model image of either
// family, loaded by KOVA_Initialize. First as a QB3340 Config Block (which
// carries no CRC), on a QB3340 board whose engine the back end emulates on
// the host: it runs the back end's check of the header and builds the
// same engine emulator a virtual QB3340 board builds from the model, with
// no board library to load. Then as a QB5590 image on the simulated board,
// with the CRC made to match so that every change reaches the model check.
// An image is refused at initialisation, or it runs a frame whose inputs
// and outputs are sized from the model information; nothing may crash or
// touch memory outside the windows and the caller's buffers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kova.h"
#include "kova/crc32.h"

namespace {

// Larger tensors are accepted by the board but not worth a fuzzing run's
// memory: the frame is skipped, the model still loads and is destroyed.
constexpr std::uint64_t kMostFloatsPerRun = std::uint64_t{1} << 24;

// The simulator answers a status read of a busy unit within 1 ms; a frame
// still busy after this many reads is given up on.
constexpr int kStatusReads = 5000;

// Enough for either family's layout: QB5590 pixels of an even channel
// count, QB3340 planes of rows of an even width.
std::uint64_t Floats(const KOVA_TENSOR_SHAPE& shape) {
  return (std::uint64_t{shape.width} + 1) * shape.height * (std::uint64_t{shape.depth} + 1);
}

// Buffers for `count` tensors of `shapes`, or false when they are too large.
bool Allocate(const KOVA_TENSOR_SHAPE* shapes, std::uint32_t count,
              std::vector<std::vector<float>>& tensors) {
  std::uint64_t total = 0;
  for (std::uint32_t k = 0; k < count; ++k) total += Floats(shapes[k]);
  if (total > kMostFloatsPerRun) return false;
  tensors.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) tensors[k].assign(Floats(shapes[k]), 0.5f);
  return true;
}

void RunAFrame(std::uint32_t handle) {
  KOVA_MODEL_INFO info{};
  if (KOVA_GetModelInfo(handle, 0, &info) != KOVA_RESULT_OK) return;
  if (info.input_count > 8 || info.output_count > 8)
    __builtin_trap();  // the check lets no such table through
  std::vector<std::vector<float>> inputs, outputs;
  if (!Allocate(info.inputs, info.input_count, inputs) ||
      !Allocate(info.outputs, info.output_count, outputs))
    return;
  const float* input_pointers[8] = {};
  float* output_pointers[8] = {};
  for (std::uint32_t k = 0; k < info.input_count; ++k) input_pointers[k] = inputs[k].data();
  for (std::uint32_t k = 0; k < info.output_count; ++k) output_pointers[k] = outputs[k].data();
  if (KOVA_Process(handle, 0, input_pointers) != KOVA_RESULT_OK) return;
  std::uint32_t status = 1;
  for (int read = 0; read < kStatusReads && status == 1; ++read) {
    if (KOVA_GetStatus(handle, 0, &status) != KOVA_RESULT_OK) return;
  }
  if (status == 0) KOVA_GetOutput(handle, 0, output_pointers, nullptr);
}

void LoadAndRun(std::uint32_t board_type, const std::vector<std::uint32_t>& words) {
  std::uint32_t handle = 0;
  if (KOVA_Create(&handle) != KOVA_RESULT_OK) return;
  const std::uint32_t* models[4] = {words.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
  if (KOVA_Initialize(handle, board_type, 0, 0, models, sizes) == KOVA_RESULT_OK) RunAFrame(handle);
  KOVA_Destroy(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> words(size / sizeof(std::uint32_t));
  if (words.empty()) return 0;
  std::memcpy(words.data(), data, words.size() * sizeof(std::uint32_t));
  LoadAndRun(KOVA_BOARD_TYPE_QB3340, words);
  words[0] = kova::ModelCrc32(words.data(), words.size());
  LoadAndRun(KOVA_BOARD_TYPE_SIMULATOR, words);
  return 0;
}
