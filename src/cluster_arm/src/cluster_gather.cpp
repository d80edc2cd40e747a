#include "cluster_gather.h"

#include "kova/dma.h"
#include "rpc_values.h"

namespace kova {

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

std::uint32_t ClustersHolding(const ClusterLink& link, std::uint32_t number) {
  if (!link.is_multi_unit) return 1;
  const ddr::FuncHeader& first = link.Header(0, number);
  return HeldWholeByEveryCluster(first, link.Header(0, first.input)) ? 1 : CLUSTERS;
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

void GatherSums(const ClusterLink& link, std::uint32_t number, float* destination) {
  const std::uint32_t clusters = ClustersHolding(link, number);
  std::size_t sources[CLUSTERS] = {};
  for (std::uint32_t k = 0; k < clusters; ++k) sources[k] = AddressValue(link.Header(k, number).data);
  link.Request(0, ddr::RPC::collect_pixels,
               {sources[0], sources[1], sources[2], sources[3], AddressValue(destination),
                link.Header(0, number).aligned_channels, FloatValue(1.0f)});
  link.Await(0);
}

void GatherOperand(const ClusterLink& link, std::uint32_t number, float* destination, PixelFloats floats) {
  if (link.is_multi_unit && link.Header(number).type == ddr::global_average_pooling) {
    GatherSums(link, number, destination);
  } else {
    GatherRows(link, number, destination, floats);
  }
}

}  // namespace kova
