/*
 * Helpers for the emulator tests: they compile an ONNX file into Config Block words through the
 * compiler's C interface and patch the first block's record. They also convert C x H x W tensors
 * to and from the engine's plane layout, where each row is padded to an even width and each
 * channel starts ChannelStride floats after the previous one. RunPassResults packs the input with
 * ToPlanes, points the emulator's result slots at zeroed buffers and runs one pass. RunPass and
 * FromPlanes unpack the first result, and NonZeroPadding checks the column that odd widths add.
 */
#include "compiled_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "kova/qb3340/config_block.h"
#include "kova/qb3340/plane_layout.h"
#include "kova_compiler.h"

namespace kova::emulator_test {
namespace {

// An odd width gains one padding column: width 7 gives 8, while width 6 stays 6.
std::size_t EvenWidth(int width) { return static_cast<std::size_t>(width + width % 2); }

}  // namespace

std::size_t ChannelStride(const Dims& dims) {
  return qb3340::ChannelStride(static_cast<std::uint64_t>(dims.width),
                               static_cast<std::uint64_t>(dims.height));
}

std::vector<std::uint32_t> CompileOnnxFile(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened gives empty bytes, which go to the compiler
  // as a zero-length model.
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  std::uint32_t* model = nullptr;
  std::uint32_t size = 0;
  std::vector<std::uint32_t> words;
  const int code =
      KOVA_COMPILER_CompileONNX(0, KOVA_TARGET_BOARD_TYPE_QB3340, bytes.data(),
                                static_cast<std::uint32_t>(bytes.size()), &model, &size);
  if (code == KOVA_COMPILER_RESULT_OK) {
    words.assign(model, model + size);
  } else {
    error = KOVA_COMPILER_GetLastError();
  }
  // Called on both paths, after the words have been copied out of the compiler's buffer.
  KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB3340, model);
  return words;
}

std::vector<std::uint32_t> WithConvolutionStride3(std::vector<std::uint32_t> model) {
  // Checks that there are enough words for the header plus a convolution record before FirstRecord
  // reinterprets them; EXPECT does not stop the test when this fails.
  EXPECT_GT(model.size(), sizeof(qb3340::S_NNHeader) / 4 + sizeof(qb3340::S_ConvolutionHeader) / 4);
  auto& record = FirstRecord<qb3340::S_ConvolutionHeader>(model);
  EXPECT_EQ(record.func.func_type, qb3340::kConvolutionBlock);
  // All three stride fields are set, so none of them keeps the compiled value.
  record.conv.stride = record.conv.stride_w = record.conv.stride_h = 3;
  return model;
}

std::vector<float> ToPlanes(const std::vector<float>& values, const Dims& dims) {
  std::vector<float> planes(ChannelStride(dims) * dims.channels, 0.0f);
  for (int c = 0; c < dims.channels; ++c) {
    for (int y = 0; y < dims.height; ++y) {
      for (int x = 0; x < dims.width; ++x) {
        // For dims 2 x 3 x 3 the row pitch is 4, so value (c 1, y 2, x 0) moves from index 15 to
        // index ChannelStride + 8.
        planes[c * ChannelStride(dims) + y * EvenWidth(dims.width) + x] =
            values[(static_cast<std::size_t>(c) * dims.height + y) * dims.width + x];
      }
    }
  }
  return planes;
}

std::vector<float> FromPlanes(const float* planes, const Dims& dims) {
  std::vector<float> values;
  values.reserve(dims.count());
  for (int c = 0; c < dims.channels; ++c) {
    for (int y = 0; y < dims.height; ++y) {
      for (int x = 0; x < dims.width; ++x) {
        values.push_back(planes[c * ChannelStride(dims) + y * EvenWidth(dims.width) + x]);
      }
    }
  }
  return values;
}

template <typename T>
std::vector<T> ReadValues(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<T> values(bytes.size() / sizeof(T));
  // Trailing bytes that do not fill a whole T are dropped: 10 bytes give two floats.
  std::copy_n(bytes.data(), values.size() * sizeof(T), reinterpret_cast<char*>(values.data()));
  return values;
}
template std::vector<float> ReadValues<float>(const std::string&);
template std::vector<double> ReadValues<double>(const std::string&);

std::vector<std::vector<float>> RunPassResults(emulator::C_EMU_TZA& emulator,
                                               const std::vector<float>& input, const Dims& in_dims,
                                               const std::vector<Dims>& out_dims) {
  // Room beyond the planes, so a result size larger than expected shows as
  // a wrong value, not a write past the buffer.
  std::vector<std::vector<float>> banks;
  emulator::S_TZInfo info{};
  for (std::size_t r = 0; r < out_dims.size(); ++r) {
    // Twice the planes plus 4096 floats, zero-filled, so padding the emulator leaves untouched
    // reads as 0.
    banks.emplace_back(2 * ChannelStride(out_dims[r]) * out_dims[r].channels + 4096, 0.0f);
    // Both banks point at the same buffer, so result r lands there whichever bank the emulator
    // writes.
    info.slots[emulator::kResultSlotsBank0 + r] = banks.back().data();
    info.slots[emulator::kResultSlotsBank1 + r] = banks.back().data();
  }
  if (!emulator.Operate(ToPlanes(input, in_dims), info)) return {};
  return banks;
}

std::size_t NonZeroPadding(const float* planes, const Dims& dims) {
  // An even width has no padding column, and vectors as IsVector judges them are not checked.
  if (dims.width % 2 == 0 || qb3340::IsVector(dims.width, dims.height)) return 0;
  std::size_t count = 0;
  for (int c = 0; c < dims.channels; ++c) {
    for (int y = 0; y < dims.height; ++y) {
      // Index dims.width within row y is that row's padding column.
      count += planes[c * ChannelStride(dims) + y * EvenWidth(dims.width) + dims.width] != 0.0f;
    }
  }
  return count;
}

std::vector<float> RunPass(emulator::C_EMU_TZA& emulator, const std::vector<float>& input,
                           const Dims& in_dims, const Dims& out_dims) {
  const auto banks = RunPassResults(emulator, input, in_dims, {out_dims});
  return banks.empty() ? std::vector<float>{} : FromPlanes(banks[0].data(), out_dims);
}

}  // namespace kova::emulator_test
