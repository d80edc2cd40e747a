#include "dma.h"
#include "kova/cpu.h"

namespace kova {

// An input whose rows are as wide as its buffer was written in place by the
// host. Otherwise the host wrote the rows compactly just behind the buffer,
// and they move into the padded layout here.
void CPU::Initialization(const ddr::FuncHeader& header) {
  if (header.side_width == header.substrate_width) return;
  const std::size_t pixel = header.aligned_channels;
  const float* staged =
      header.substrate + std::size_t{header.substrate_height} * header.substrate_width * pixel;
  const std::uint32_t row = header.side_width * header.aligned_channels;
  dma::Copy(staged, header.data, header.height, row, row,
            header.substrate_width * header.aligned_channels);
}

}  // namespace kova
