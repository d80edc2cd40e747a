#include "kova/cpu.h"
#include "kova/dma.h"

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
    for (std::uint32_t i = 0; i < operands; ++i) destination = CollectConcatenation(operand(i).number, destination);
    return;
  }

  float* destination = header.data;
  switch (concatenation.axis) {
    case 0: {  // rows: each operand's rows follow the previous operand's
      const std::uint32_t row = operand(0).aligned_channels * operand(0).substrate_width;
      for (std::uint32_t i = 0; i < operands; ++i) {
        const std::uint32_t count = operand(i).height * row;
        dma::Copy(operand(i).data, destination, count);
        destination += count;
      }
      break;
    }
    case 1:    // columns: whole pixels side by side
    case 2: {  // channels: each operand's real channels after the previous
      for (std::uint32_t i = 0; i < operands; ++i) {
        const ddr::FuncHeader& in = operand(i);
        const std::uint32_t floats = concatenation.axis == 1 ? in.aligned_channels : in.channels;
        dma::Copy(in.data, destination, in.height, in.side_width, floats, in.substrate_width, in.aligned_channels,
                  header.substrate_width, header.aligned_channels);
        destination += concatenation.axis == 1 ? std::size_t{in.side_width} * in.aligned_channels : in.channels;
      }
      break;
    }
    default: break;
  }
}

}  // namespace kova
