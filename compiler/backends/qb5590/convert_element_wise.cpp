#include "qb5590/loader.h"

namespace kova {

// The result takes its operand's shape; the kind is the one the node's
// converter row names (ConvertNode has put it in the header), so a
// one-operand kind without parameters of its own needs only that row.
void KOVA_QB5590_Loader::ConvertElementWise(const onnx_node& node, ddr::FuncHeader* header,
                                            std::uint8_t*&) {
  CheckInputCount(node, 1);
  FillBase(header, static_cast<ddr::FunctionType>(header->type), Operand(node, 0));
  CheckNoActivation(node);
  ReplicateToUnits(header->number);
}

}  // namespace kova
