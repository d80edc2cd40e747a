#include "kova/cpu.h"
#include "kova/dma.h"
#include "rpc_values.h"

namespace kova {

// Gathers the result of a function marked `last` compactly into its output
// place. In multi-unit mode cluster 0 gathers all four clusters' parts.
void CPU::Collect(std::uint32_t function) {
  ClusterSync();
  const ddr::FuncHeader& header = Header(function);
  if (!is_multi_unit) {
    const std::uint32_t row = header.aligned_channels * header.side_width;
    dma::Copy(header.data, header.last, header.height, row, header.aligned_channels * header.substrate_width, row);
    return;
  }
  if (cluster_number != 0) return;
  if (header.type == ddr::global_average_pooling) {
    CollectAddition(function, header.last);
  } else {
    CollectConcatenation(function, header.last);
  }
}

float* CPU::CollectConcatenation(std::uint32_t function, float* destination) {
  for (std::uint32_t cluster = 0; cluster < CLUSTERS; ++cluster) {
    const ddr::FuncHeader& header = Header(cluster, function);
    std::uint32_t channels = header.aligned_channels;
    if (header.type == ddr::dense) {
      channels = static_cast<const ddr::DenseHeader&>(header).cluster_output_aligned_channels;
    } else if (header.type == ddr::flatten) {
      channels = static_cast<const ddr::FlattenHeader&>(header).cluster_output_aligned_channels;
    }
    const std::uint32_t row = channels * header.side_width;
    dma::Copy(header.data, destination, header.height, row, channels * header.substrate_width, row);
    destination += std::size_t{header.height} * row;
  }
  return destination;
}

void CPU::CollectAddition(std::uint32_t function, float* destination) {
  Request(0, ddr::RPC::collect_pixels,
          {AddressValue(Header(0, function).data), AddressValue(Header(1, function).data),
           AddressValue(Header(2, function).data), AddressValue(Header(3, function).data),
           AddressValue(destination), Header(0, function).aligned_channels, FloatValue(1.0f)});
  Await(0);
}

}  // namespace kova
