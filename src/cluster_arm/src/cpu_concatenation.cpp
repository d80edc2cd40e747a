#include "dma.h"
#include "kova/cpu.h"

namespace kova {

void CPU::Concatenation(const ddr::FuncHeader& header) {
  const auto& concatenation = static_cast<const ddr::ConcatenationHeader&>(header);
  const std::uint32_t operands = 1 + concatenation.terms;
  const auto operand = [&](std::uint32_t i) -> const ddr::FuncHeader& {
    return Header(i == 0 ? header.input : concatenation.term[i - 1]);
  };

  // Flattened parts of all four clusters joined on channels: cluster 0
  // gathers them once every cluster has produced its part.
  if (is_multi_unit && concatenation.axis == 2 && operand(0).type == ddr::flatten) {
    ClusterSync();
    if (cluster_number != 0) return;
    float* destination = header.data;
    for (std::uint32_t i = 0; i < operands; ++i)
      destination = CollectConcatenation(operand(i).number, destination);
    return;
  }

  // Each operand's rows, whole pixels or real channels after the previous
  // operand's, from its own row step into the result's (the two differ
  // wherever a consumer gave the result margins).
  float* destination = header.data;
  const std::size_t result_row = std::size_t{header.substrate_width} * header.aligned_channels;
  for (std::uint32_t i = 0; i < operands; ++i) {
    const ddr::FuncHeader& in = operand(i);
    const std::uint32_t floats = concatenation.axis == 2 ? in.channels : in.aligned_channels;
    dma::Copy(in.data, destination, in.height, in.side_width, floats, in.substrate_width,
              in.aligned_channels, header.substrate_width, header.aligned_channels);
    switch (concatenation.axis) {
      case 0: destination += in.height * result_row; break;
      case 1: destination += std::size_t{in.side_width} * in.aligned_channels; break;
      default: destination += in.channels; break;
    }
  }
}

}  // namespace kova
