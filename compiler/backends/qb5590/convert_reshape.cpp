/*
 * Converts a Reshape node into a function of the channels, height and width in node.shape. Each
 * must be 1 or more, and their product must equal the producer's element count.
 */
#include "qb5590/loader.h"
#include "qb5590/refusal_rules.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertReshape(const onnx_node& node, ddr::FuncHeader* header,
                                        std::uint8_t*&) {
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  const ddr::FuncHeader* producer = Function(0, input);
  const std::uint64_t elements =
      std::uint64_t{producer->side_width} * producer->side_height * producer->channels;
  const std::int32_t* shape = node.shape;
  // Multiplied in 64 bits: a 1x1x3136 producer reshaped to {64, 7, 7} gives 3136 and passes.
  if (shape[0] < 1 || shape[1] < 1 || shape[2] < 1 ||
      std::uint64_t(shape[0]) * std::uint64_t(shape[1]) * std::uint64_t(shape[2]) != elements) {
    Fail("Invalid shape values",
         "a Reshape gives channels, height and width of 1 or more that hold the " +
             std::to_string(elements) + " values it reads, and this one gives " +
             qb5590::ShapeText(shape[0], shape[1], shape[2]));
  }
  FillShape(header, ddr::reshape, input, std::uint64_t(shape[0]), std::uint64_t(shape[1]),
            std::uint64_t(shape[2]));
  ReplicateToUnits(header->number);
}

}  // namespace kova
