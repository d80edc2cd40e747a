/*
 * Converts a Sigmoid node into a function shaped like its single operand, after CheckNoActivation.
 */
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::ConvertSigmoid(const onnx_node& node, ddr::FuncHeader* header,
                                        std::uint8_t*&) {
  CheckInputCount(node, 1);
  FillBase(header, ddr::sigmoid, Operand(node, 0));
  CheckNoActivation(node);
  ReplicateToUnits(header->number);
}

}  // namespace kova
