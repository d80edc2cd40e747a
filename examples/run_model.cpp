// Sample client of the runtime library: runs one frame of a compiled model on
// the host simulator and prints the largest scores of its first output.
//
//   kova_run_model MODEL INPUT [TOP]
//
// MODEL is a compiled QB5590-family model (kova_compiler_console's output),
// INPUT the model's input tensor as kova_image_converter_console writes it:
// 32-bit floats, channels innermost, their count rounded up to even.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "kova.h"

namespace {

// The unit that runs the model; a board has four.
constexpr std::uint32_t kUnit = 0;

// Reads the whole file in binary; it fails only when the file cannot be opened.
bool ReadFile(const char* path, std::vector<char>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), {});
  return true;
}

// Reads a whole file of 4-byte values.
template <typename T>
bool ReadValues(const char* path, std::vector<T>& values) {
  static_assert(sizeof(T) == 4);
  std::vector<char> bytes;
  // An empty file, or one whose size is not a multiple of 4, is refused.
  if (!ReadFile(path, bytes) || bytes.empty() || bytes.size() % sizeof(T) != 0) return false;
  values.resize(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), bytes.size());
  return true;
}

// Returns 1 so callers can pass it straight on as the exit status.
int Fail(const char* what, KOVA_RESULT result) {
  std::fprintf(stderr, "%s failed with result %u\n", what, static_cast<unsigned>(result));
  return 1;
}

// Runs the model on one runtime instance, which the caller destroys.
int Run(std::uint32_t handle, const std::vector<std::uint32_t>& model,
        const std::vector<float>& input, std::size_t top) {
  // Only the first of the four model slots gets a model. Sizes are counts of 32-bit words.
  const std::uint32_t* models[4] = {model.data(), nullptr, nullptr, nullptr};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size()), 0, 0, 0};
  KOVA_RESULT result = KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes);
  if (result != KOVA_RESULT_OK) return Fail("KOVA_Initialize", result);

  KOVA_MODEL_INFO info{};
  result = KOVA_GetModelInfo(handle, kUnit, &info);
  if (result != KOVA_RESULT_OK) return Fail("KOVA_GetModelInfo", result);
  // Models with other than one input, or outside 1 to 8 outputs, are refused.
  if (info.input_count != 1 || info.output_count < 1 || info.output_count > 8) {
    std::fprintf(stderr,
                 "The model has %u inputs and %u outputs; this sample runs models of one input\n",
                 info.input_count, info.output_count);
    return 1;
  }
  const KOVA_TENSOR_SHAPE& in = info.inputs[0];
  // Depth is rounded up to even: a 5 x 4 x 3 input expects 5 * 4 * 4 = 80 floats.
  const std::size_t expected = std::size_t{in.width} * in.height * (in.depth + in.depth % 2);
  if (input.size() != expected) {
    std::fprintf(stderr,
                 "The input holds %zu floats; the model takes %u x %u x %u, that is %zu floats\n",
                 input.size(), in.width, in.height, in.depth, expected);
    return 1;
  }

  const float* inputs[] = {input.data()};
  result = KOVA_Process(handle, kUnit, inputs);
  if (result != KOVA_RESULT_OK) return Fail("KOVA_Process", result);
  // Starting at 1 makes the loop call KOVA_GetStatus at least once. It keeps polling while the
  // status is 1.
  std::uint32_t status = 1;
  while (status == 1) {
    result = KOVA_GetStatus(handle, kUnit, &status);
    if (result != KOVA_RESULT_OK) return Fail("KOVA_GetStatus", result);
  }

  std::vector<std::vector<float>> outputs(info.output_count);
  std::vector<float*> output_pointers;
  for (std::uint32_t k = 0; k < info.output_count; ++k) {
    const KOVA_TENSOR_SHAPE& shape = info.outputs[k];
    // Output buffers take width x height x depth floats with no rounding of depth.
    outputs[k].resize(std::size_t{shape.width} * shape.height * shape.depth);
    output_pointers.push_back(outputs[k].data());
  }
  result = KOVA_GetOutput(handle, kUnit, output_pointers.data(), nullptr);
  if (result != KOVA_RESULT_OK) return Fail("KOVA_GetOutput", result);

  const std::vector<float>& scores = outputs[0];
  std::vector<std::size_t> order(scores.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // TOP larger than the score count is cut to the count.
  top = std::min(top, order.size());
  const auto higher = [&](std::size_t a, std::size_t b) {
    // Equal scores rank by lower class index, so the printed order is deterministic.
    return scores[a] > scores[b] || (scores[a] == scores[b] && a < b);
  };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(),
                    higher);
  std::printf("Top %zu of %zu scores:\n", top, scores.size());
  for (std::size_t rank = 0; rank < top; ++rank) {
    std::printf("%zu. class %zu: %.6f\n", rank + 1, order[rank], scores[order[rank]]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "Usage: %s MODEL INPUT [TOP]\n", argv[0]);
    return 2;
  }
  std::size_t top = 5;
  if (argc == 4) {
    char* end = nullptr;
    const long value = std::strtol(argv[3], &end, 10);
    // Rejects trailing characters and values below 1. An empty argument parses as 0 and is
    // rejected too.
    if (*end != '\0' || value < 1) {
      std::fprintf(stderr, "TOP must be a whole number from 1 on, not \"%s\"\n", argv[3]);
      return 2;
    }
    top = static_cast<std::size_t>(value);
  }

  std::vector<std::uint32_t> model;
  if (!ReadValues(argv[1], model)) {
    std::fprintf(stderr, "Cannot read a compiled model from %s\n", argv[1]);
    return 1;
  }
  std::vector<float> input;
  if (!ReadValues(argv[2], input)) {
    std::fprintf(stderr, "Cannot read an input tensor from %s\n", argv[2]);
    return 1;
  }

  std::uint32_t handle = 0;
  const KOVA_RESULT result = KOVA_Create(&handle);
  if (result != KOVA_RESULT_OK) return Fail("KOVA_Create", result);
  const int status = Run(handle, model, input, top);
  // The instance is destroyed whatever Run returns, including failures in KOVA_Initialize.
  KOVA_Destroy(handle);
  return status;
}
