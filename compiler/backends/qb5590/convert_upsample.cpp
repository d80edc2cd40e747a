/*
 * Converts an Upsample node into a resize function of a whole factor along both axes. Nearest mode
 * is used when upsample_mode is 0, and asymmetric linear mode otherwise. Linear mode needs a
 * power-of-2 factor and gives the producer one extra row and column of margin.
 */
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertUpsample(const onnx_node& node, ddr::FuncHeader* base,
                                         std::uint8_t*&) {
  auto* header = static_cast<ddr::ResizeHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  const std::int32_t scale = node.scale;
  const bool linear = node.upsample_mode != 0;
  // scale & (scale - 1) is 0 only for powers of 2: 4 gives 4 & 3 = 0 and passes, while 6 gives 6 &
  // 5 = 4 and is refused for linear.
  FailIf(scale < 2 || (linear && (scale & (scale - 1)) != 0), "Invalid resize scale factor",
         "the QB5590 upsamples by a whole factor of 2 or more (a power of 2 for linear), and "
         "this one is " +
             std::string(linear ? "linear " : "") + "by " + std::to_string(scale));
  const ddr::FuncHeader* producer = Function(0, input);
  // Both axes grow by the factor in 64 bits: 2 on 13x13 gives 26x26.
  FillShape(header, ddr::resize, input, producer->channels,
            std::uint64_t(scale) * producer->side_height,
            std::uint64_t(scale) * producer->side_width);
  CheckOutputSize(node, header);
  header->scale_factor = static_cast<std::uint32_t>(scale);
  header->mode =
      linear ? ddr::ResizeHeader::MODE_LINEAR_ASYMMETRIC : ddr::ResizeHeader::MODE_NEAREST;
  // As in an asymmetric linear Resize, the producer gets margins of one row and one column after
  // its data and none before.
  if (linear) GiveProducerMargins(input, 1, 1, 0, 0);
  ReplicateToUnits(header->number);
}

}  // namespace kova
