// Blocks that map one plane set onto another of the same size: Abs and
// Sigmoid.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

template <class Record>
void ReadPlane(const onnx_node& node, Record& record, std::string_view kind) {
  ReadInputPlane(node, record, kind, "Height");
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kind);
  CheckRowFitsSlice(record, kind);
}

}  // namespace

void KOVA_QB3340_Loader::BuildAbs(const onnx_node& node) {
  auto& record = AppendRecord<S_AbsHeader>(node, kAbsBlock, "S_AbsHeader", "Abs", false);
  ReadPlane(node, record, "Abs");
  FinishBlock(record.func);
}

void KOVA_QB3340_Loader::BuildSigmoid(const onnx_node& node) {
  auto& record =
      AppendRecord<S_SigmoidHeader>(node, kSigmoidBlock, "S_SigmoidHeader", "Sigmoid", false);
  ReadPlane(node, record, "Sigmoid");
  FinishBlock(record.func);
}

}  // namespace kova
