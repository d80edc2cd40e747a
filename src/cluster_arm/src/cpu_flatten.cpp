#include "kova/cpu.h"

namespace kova {

// Channel-major order of a pixel-interleaved tensor: all of channel 0, row
// by row, then channel 1, and so on.
void CPU::Flatten(const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = Header(header.input);
  float* out = header.data;
  for (std::uint32_t c = 0; c < input.channels; ++c) {
    for (std::uint32_t r = 0; r < input.height; ++r) {
      const float* line =
          input.data + std::size_t{r} * input.substrate_width * input.aligned_channels;
      for (std::uint32_t x = 0; x < input.side_width; ++x)
        *out++ = line[std::size_t{x} * input.aligned_channels + c];
    }
  }
}

}  // namespace kova
