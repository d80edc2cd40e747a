// Blocks that combine two tensors value by value: Add and Mul.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// The engine combines exactly two tensors; a constant operand would be
// read as a second tensor, so it is refused rather than computed wrongly.
void CheckTwoTensorOperands(const onnx_node& node, std::string_view kind) {
  KOVA_QB3340_Loader::ThrowIf(
      node.weights_number != 0 || node.sources_number != 2,
      "Wrong Input For " + std::string(kind) + " Block",
      "the engine combines exactly two computed tensors, and this node has " +
          std::to_string(node.sources_number) + " and " + std::to_string(node.weights_number) +
          " constant values: compute the constant with a layer, or fold it into the layer "
          "before");
}

template <class Record>
void ReadOperands(const onnx_node& node, Record& record, std::string_view kind,
                  std::string_view height_word) {
  CheckTwoTensorOperands(node, kind);
  ReadInputPlane(node, record, kind, height_word);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kind);
  CheckRowFitsSlice(record, kind);
  ReadActivation(node, record.func.func_type, record, kind);
}

}  // namespace

void KOVA_QB3340_Loader::BuildAdd(const onnx_node& node) {
  auto& record = AppendRecord<S_AddHeader>(node, kAddBlock, "S_AddHeader", "Add", false);
  ReadOperands(node, record, "Add", "height");
  FinishBlock(record.func);
}

void KOVA_QB3340_Loader::BuildMul(const onnx_node& node) {
  auto& record = AppendRecord<S_MulHeader>(node, kMulBlock, "S_MulHeader", "Mul", false);
  ReadOperands(node, record, "Mul", "Height");
  FinishBlock(record.func);
}

}  // namespace kova
