#include "cluster_gather.h"

#include "kova/dma.h"

namespace kova {

namespace {

// A tensor of one row is held whole by every cluster of a multi-unit model
// (a global average too: the clusters add up their partial averages), and
// so is a flatten (multi-unit flattens take one-row inputs): gathering all
// four copies would repeat it and overrun the place it goes to. Dense
// outputs are the exception: their channels are split between clusters.
bool HeldWholeByEveryCluster(const ddr::FuncHeader& header) {
  if (header.type == ddr::dense) return false;
  if (header.type == ddr::flatten) return true;
  return header.side_height == 1;
}

std::uint32_t ClustersHolding(const ClusterLink& link, std::uint32_t number) {
  if (!link.is_multi_unit) return 1;
  return HeldWholeByEveryCluster(link.Header(0, number)) ? 1 : CLUSTERS;
}

// Floats per stored pixel, and the real values among them. Dense and
// flatten results of a unit are one pixel of that unit's share; flattened
// values join without the padding float of an odd count, as the
// concatenation's channel count has it.
struct PixelShape {
  std::uint32_t stored, real;
};

PixelShape ShapeOf(const ddr::FuncHeader& header) {
  if (header.type == ddr::dense) {
    const auto& dense = static_cast<const ddr::DenseHeader&>(header);
    return {dense.cluster_output_aligned_channels, dense.cluster_output_channels};
  }
  if (header.type == ddr::flatten) {
    const auto& flatten = static_cast<const ddr::FlattenHeader&>(header);
    return {flatten.cluster_output_channels, flatten.cluster_output_channels};
  }
  return {header.aligned_channels, header.channels};
}

}  // namespace

float* GatherRows(const ClusterLink& link, std::uint32_t number, float* destination, PixelFloats floats) {
  const std::uint32_t clusters = ClustersHolding(link, number);
  for (std::uint32_t k = 0; k < clusters; ++k) {
    const ddr::FuncHeader& header = link.Header(link.is_multi_unit ? k : link.cluster_number, number);
    const PixelShape pixel = ShapeOf(header);
    const std::uint32_t kept = floats == PixelFloats::stored ? pixel.stored : pixel.real;
    dma::Copy(header.data, destination, header.height, header.side_width, kept, header.substrate_width, pixel.stored,
              header.side_width, kept);
    destination += std::size_t{header.height} * header.side_width * kept;
  }
  return destination;
}

const ddr::FuncHeader& WholeOperand(const ClusterLink& link, const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = link.Header(header.input);
  if (!link.is_multi_unit || input.type != ddr::dense) return input;
  link.ClusterSync();  // every cluster's share is written
  GatherRows(link, input.number, header.data, PixelFloats::stored);
  link.ReuseSync();
  return header;
}

}  // namespace kova
