#include "tensor_dispatchers.h"

namespace kova {

// The values keep their order; only the shape around them changes.
void ReshapeDispatcher::ProcessInternal(const ddr::FuncHeader& header) {
  const TensorView input = PrepareInput(header, false);
  const std::size_t line = std::size_t{header.side_width} * header.channels;
  ForEachOutputLine(header, [&](std::uint32_t row, float* out) {
    const float* in = input.data + row * line;
    for (std::uint32_t x = 0; x < header.side_width; ++x, out += header.aligned_channels) {
      for (std::uint32_t c = 0; c < header.channels; ++c) out[c] = *in++;
      // A defined padding float: consumers that read whole pixels multiply it.
      if (header.aligned_channels > header.channels) out[header.channels] = 0.0f;
    }
  });
}

}  // namespace kova
