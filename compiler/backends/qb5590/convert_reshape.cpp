#include "qb5590/loader.h"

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
  FailIf(
      shape[0] < 1 || shape[1] < 1 || shape[2] < 1 ||
          std::uint64_t(shape[0]) * std::uint64_t(shape[1]) * std::uint64_t(shape[2]) != elements,
      "Invalid shape values");
  FillShape(header, ddr::reshape, input, std::uint64_t(shape[0]), std::uint64_t(shape[1]),
            std::uint64_t(shape[2]));
  ReplicateToUnits(header->number);
}

}  // namespace kova
