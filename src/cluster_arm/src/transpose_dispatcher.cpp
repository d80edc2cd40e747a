#include "tensor_dispatchers.h"

namespace kova {

// Output (r, x, ch) takes the input element at r, x and ch along the input
// axes that `transpose` names for the output's height, width and channels.
void TransposeDispatcher::ProcessInternal(const ddr::FuncHeader& header) {
  const auto& transpose = static_cast<const ddr::TransposeHeader&>(header);
  const TensorView input = PrepareInput(header, false);
  const std::size_t axis_steps[ddr::TransposeHeader::AXES] = {
      std::size_t{input.line_pixels} * input.pixel_floats, input.pixel_floats, 1};
  const std::size_t row_step = axis_steps[transpose.transpose[0]];
  const std::size_t column_step = axis_steps[transpose.transpose[1]];
  const std::size_t channel_step = axis_steps[transpose.transpose[2]];
  ForEachOutputLine(header, [&](std::uint32_t row, float* out) {
    for (std::uint32_t x = 0; x < header.side_width; ++x, out += header.aligned_channels) {
      const float* in = input.data + row * row_step + x * column_step;
      for (std::uint32_t c = 0; c < header.channels; ++c) out[c] = in[c * channel_step];
      // A defined padding float: consumers that read whole pixels multiply it.
      if (header.aligned_channels > header.channels) out[header.channels] = 0.0f;
    }
  });
}

}  // namespace kova
