/*
 * Converts a GlobalAveragePool node into a function giving one value per channel of its producer
 * (channels x 1 x 1), after CheckNoActivation.
 */
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertGlobalAveragePooling(const onnx_node& node, ddr::FuncHeader* header,
                                                     std::uint8_t*&) {
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  FillShape(header, ddr::global_average_pooling, input, Function(0, input)->channels, 1, 1);
  ReplicateToUnits(header->number);
}

}  // namespace kova
