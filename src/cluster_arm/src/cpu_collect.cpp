#include "cluster_gather.h"
#include "dma.h"
#include "kova/cpu.h"

namespace kova {

// Gathers the result of a function marked `last` compactly into its output
// place. In multi-unit mode cluster 0 gathers all four clusters' parts.
void CPU::Collect(std::uint32_t function) {
  ClusterSync();
  const ddr::FuncHeader& header = Header(function);
  if (!is_multi_unit) {
    const std::uint32_t row = header.aligned_channels * header.side_width;
    dma::Copy(header.data, header.last, header.height, row,
              header.aligned_channels * header.substrate_width, row);
    return;
  }
  if (cluster_number == 0) CollectConcatenation(function, header.last);
}

float* CPU::CollectConcatenation(std::uint32_t function, float* destination) {
  return GatherRows(LinkOf(*this), function, destination, PixelFloats::stored);
}

}  // namespace kova
