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

namespace {

// A tensor of one row is held whole by every cluster of a multi-unit model,
// and so is a flatten (multi-unit flattens take one-row inputs): gathering
// all four copies would repeat it and overrun the place it goes to. Dense
// outputs are the exception: their channels are split between clusters.
// Global average pooling over one row likewise sums the same row four times.
bool HeldWholeByEveryCluster(const ddr::FuncHeader& header, const ddr::FuncHeader& input) {
  if (header.type == ddr::dense) return false;
  if (header.type == ddr::flatten) return true;
  if (header.type == ddr::global_average_pooling) return input.side_height == 1;
  return header.side_height == 1;
}

}  // namespace

float* CPU::CollectConcatenation(std::uint32_t function, float* destination) {
  const ddr::FuncHeader& first = Header(0, function);
  const std::uint32_t clusters = HeldWholeByEveryCluster(first, Header(0, first.input)) ? 1 : CLUSTERS;
  for (std::uint32_t cluster = 0; cluster < clusters; ++cluster) {
    const ddr::FuncHeader& header = Header(cluster, function);
    std::uint32_t channels = header.aligned_channels;
    if (header.type == ddr::dense) {
      channels = static_cast<const ddr::DenseHeader&>(header).cluster_output_aligned_channels;
    } else if (header.type == ddr::flatten) {
      // Flattened values join without the padding float of an odd count,
      // as the concatenation's channel count has it.
      channels = static_cast<const ddr::FlattenHeader&>(header).cluster_output_channels;
    }
    const std::uint32_t row = channels * header.side_width;
    dma::Copy(header.data, destination, header.height, row, channels * header.substrate_width, row);
    destination += std::size_t{header.height} * row;
  }
  return destination;
}

void CPU::CollectAddition(std::uint32_t function, float* destination) {
  const ddr::FuncHeader& first = Header(0, function);
  const std::uint32_t clusters = HeldWholeByEveryCluster(first, Header(0, first.input)) ? 1 : CLUSTERS;
  std::size_t sources[CLUSTERS] = {};
  for (std::uint32_t cluster = 0; cluster < clusters; ++cluster) {
    sources[cluster] = AddressValue(Header(cluster, function).data);
  }
  Request(0, ddr::RPC::collect_pixels,
          {sources[0], sources[1], sources[2], sources[3], AddressValue(destination), first.aligned_channels,
           FloatValue(1.0f)});
  Await(0);
}

}  // namespace kova
