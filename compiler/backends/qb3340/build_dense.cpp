// Dense and MatMul blocks: their sizes and activation; the weight step
// packs the filter rows.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

// PackDenseWeights runs before DenseRefusal, and the refusal reads record.chunks. Its message
// quotes chunks.row_words as the number of values in the input vector.
void KOVA_QB3340_Loader::BuildDense(const onnx_node& node) {
  constexpr std::string_view kKind = "Dense";
  auto& record = AppendRecord<S_DenseHeader>(node, kDenseBlock, "S_DenseHeader", kKind, true);
  ReadInputPlane(node, record, kKind, "height");
  record.n_filters = AtLeastOne(node.output_channels, "n_filters", kKind);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  ReadActivation(node, kDenseBlock, record, kKind);
  // The weights are packed from the node into the record here, before the fit check below.
  PackDenseWeights(node, record);
  ThrowIfRefused(DenseRefusal(record.chunks), kKind,
                 "the input vector (" + std::to_string(record.chunks.row_words) +
                     " values) must fit one work buffer and a chunk of its filters two slices");
  FinishBlock(record.func);
}

void KOVA_QB3340_Loader::BuildMatMul(const onnx_node& node) {
  constexpr std::string_view kKind = "MatMul";
  auto& record = AppendRecord<S_MatMulHeader>(node, kMatMulBlock, "S_MatMulHeader", kKind, true);
  ReadInputPlane(node, record, kKind, "height");
  record.out_width = AtLeastOne(node.output_width, "out_width", kKind);
  record.out_height = AtLeastOne(node.output_height, "out_height", kKind);
  // n_filters is read from the node's output width, so it always equals out_width.
  record.n_filters = AtLeastOne(node.output_width, "n_filters", kKind);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  ReadActivation(node, kMatMulBlock, record, kKind);
  PackMatMulWeights(node, record);
  FinishBlock(record.func);
}

}  // namespace kova
