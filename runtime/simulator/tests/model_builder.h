#pragma once

#include <cstdint>
#include <vector>

#include "kova/model_format.h"

namespace kova::testing {

// Builds small compiled QB5590-family models by hand, the way the compiler
// lays them out: the model header, its table, the function headers, the
// constants, then one buffer per tensor behind them. Only the light kinds
// that the cluster program runs itself.
class ModelBuilder {
 public:
  // A model input of width x height x depth. With `left_margin`, the
  // buffer is wider than the tensor and the host writes the rows behind it.
  std::uint32_t Input(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                      std::uint32_t left_margin = 0);
  std::uint32_t Abs(std::uint32_t input);
  std::uint32_t Clip(std::uint32_t input, float min, float max);
  std::uint32_t Sigmoid(std::uint32_t input);
  std::uint32_t Scale(std::uint32_t input, std::vector<float> multipliers,
                      std::vector<float> adders, float relu_multiplier = 1.0f);
  std::uint32_t Concat(const std::vector<std::uint32_t>& inputs, std::uint32_t axis);
  std::uint32_t Flatten(std::uint32_t input);
  std::uint32_t GlobalAveragePool(std::uint32_t input);
  // The data movers copy their operand compactly behind their own buffer.
  std::uint32_t Reshape(std::uint32_t input, std::uint32_t channels, std::uint32_t height,
                        std::uint32_t width);
  // `axes`: the input axis (0 height, 1 width, 2 channels) of the output's
  // height, width and channels.
  std::uint32_t Transpose(std::uint32_t input, const std::uint32_t (&axes)[3]);
  // Any further kind, with only the common header filled (for kinds the
  // cluster passes over).
  std::uint32_t Other(std::uint32_t type, std::uint32_t input);
  // Makes the function a model output.
  void Output(std::uint32_t function);

  // The image in 32-bit words, CRC in word 0. Multi-unit: unit 0's image
  // followed by the header parts of units 1 to 3, rows split between them.
  std::vector<std::uint32_t> Build(bool multi_unit = false) const;

 private:
  struct Function {
    std::vector<std::uint8_t> header;  // the kind's whole record
    std::vector<float> constants;      // scale: multipliers then adders
    std::vector<std::uint32_t> operands;
    std::uint32_t left_margin = 0;
    std::uint64_t scratch_floats = 0;  // behind the buffer
    bool is_output = false;
  };
  ddr::FuncHeader& Common(Function& f) {
    return *reinterpret_cast<ddr::FuncHeader*>(f.header.data());
  }
  const ddr::FuncHeader& Common(const Function& f) const {
    return *reinterpret_cast<const ddr::FuncHeader*>(f.header.data());
  }
  std::uint32_t Add(std::uint32_t type, std::size_t size, std::uint32_t input, std::uint32_t width,
                    std::uint32_t height, std::uint32_t channels);
  std::uint32_t SameShape(std::uint32_t type, std::size_t size, std::uint32_t input);
  std::uint64_t WholeTensorFloats(std::uint32_t function) const;

  std::vector<Function> functions_;
  std::uint32_t inputs_ = 0;
};

}  // namespace kova::testing
