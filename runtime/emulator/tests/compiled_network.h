#pragma once

// Test helpers: ONNX files compiled for the QB3340 family, tensors packed
// into and read back from the engine's plane layout.

#include <cstdint>
#include <string>
#include <vector>

#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/config_block.h"

namespace kova::emulator_test {

struct Dims {
  int channels = 0, height = 0, width = 0;
  std::size_t count() const { return static_cast<std::size_t>(channels) * height * width; }
};

// Floats from one channel of dims to the next: a plane of rows of even
// width, rounded up to 64, and 64 more; 1 for a 1 x 1 tensor, a vector.
std::size_t ChannelStride(const Dims& dims);

// The record of the first block of a Config Block, to change after the
// compiler.
template <typename Record>
Record& FirstRecord(std::vector<std::uint32_t>& words) {
  const auto& header = *reinterpret_cast<const qb3340::S_NNHeader*>(words.data());
  return *reinterpret_cast<Record*>(words.data() + header.header_size);
}

// The model with its first block, a convolution, set to stride 3: no
// packing variant of the engine runs that.
std::vector<std::uint32_t> WithConvolutionStride3(std::vector<std::uint32_t> model);

// The Config Block words, or empty with the compiler's error text in error.
std::vector<std::uint32_t> CompileOnnxFile(const std::string& path, std::string& error);

// C x H x W values into planes of even rows, and back.
std::vector<float> ToPlanes(const std::vector<float>& values, const Dims& dims);
std::vector<float> FromPlanes(const float* planes, const Dims& dims);

template <typename T>
std::vector<T> ReadValues(const std::string& path);

// Runs one pass and returns the results as the emulator wrote them, in the
// plane layout (result r sized for out_dims[r]); empty when the pass failed.
std::vector<std::vector<float>> RunPassResults(emulator::C_EMU_TZA& emulator,
                                               const std::vector<float>& input, const Dims& in_dims,
                                               const std::vector<Dims>& out_dims);
// How many values of the padding column of an odd width are not 0.
std::size_t NonZeroPadding(const float* planes, const Dims& dims);
// The same for a network whose first result is the one that matters.
std::vector<float> RunPass(emulator::C_EMU_TZA& emulator, const std::vector<float>& input,
                           const Dims& in_dims, const Dims& out_dims);

}  // namespace kova::emulator_test
