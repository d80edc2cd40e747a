/*
 * Copies one function's rows, which the clusters of a multi-unit model each hold a share of, into
 * one compact buffer, and uses that to hand a one-input function its whole operand. GatherRows
 * walks the holding clusters in order and appends each one's rows without the substrate's spare
 * columns. WholeOperand gathers only for a multi-unit dense input, between a ClusterSync, so every
 * share is written first, and a ReuseSync.
 */
#include "cluster_gather.h"

#include "dma.h"
#include "kova/gathered_size.h"

namespace kova {

float* GatherRows(const ClusterLink& link, std::uint32_t number, float* destination,
                  PixelFloats floats) {
  // A single unit gathers its own rows alone.
  const auto header_of = [&](std::uint32_t k) -> const ddr::FuncHeader& {
    return link.Header(link.is_multi_unit ? k : link.cluster_number, number);
  };
  const std::uint32_t clusters = ddr::ClustersHolding(header_of(0), link.is_multi_unit);
  for (std::uint32_t k = 0; k < clusters; ++k) {
    const ddr::FuncHeader& header = header_of(k);
    const ddr::GatheredPixel pixel = ddr::GatheredPixelOf(header);
    const std::uint32_t kept = floats == PixelFloats::stored ? pixel.stored : pixel.real;
    dma::Copy(header.data, destination, header.height, header.side_width, kept,
              header.substrate_width, pixel.stored, header.side_width, kept);
    // Each share adds height x side_width x kept floats: 3 rows of 4 pixels keeping 2 floats
    // advance 24.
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
