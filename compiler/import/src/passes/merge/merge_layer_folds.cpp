// Records that fold into the layer before them: a bias Add, a
// BatchNormalization, a Clip that bounds a convolution like a ReLU6.

#include <algorithm>

#include "graph/weighted_operators.h"
#include "passes/merge/merge_folds.h"

namespace {

bool WithWeights(std::int32_t type) {
  return type == CONV || type == DENSE || type == MATMUL || type == CONV_TRANSPOSE;
}

std::int32_t TypeOf(const onnx_node* record) { return record != nullptr ? record->type : -1; }

}  // namespace

std::int32_t MergeBias(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  // A bias is a constant: the Add must have no other data operand.
  if (record.inputs_number != 1 || record.sources_number != 1) return READER_OK;
  const onnx_node* p1 = context.Producer(record);
  const onnx_node* p2 = context.Producer(*p1);
  const onnx_node* p3 = p2 != nullptr ? context.Producer(*p2) : nullptr;
  const onnx_node* host = nullptr;
  if (WithWeights(p1->type) || p1->type == MUL) {
    host = p1;
  } else if (p1->type == RESHAPE && WithWeights(TypeOf(p2))) {
    host = p2;
  } else if (((p1->type == RESHAPE && TypeOf(p2) == RESHAPE) ||
              (p1->type == TRANSPOSE && TypeOf(p2) == SQUEEZE)) &&
             WithWeights(TypeOf(p3))) {
    host = p3;
  }
  // A bias holds one value per channel; a constant of rows or of the
  // whole tensor stays an addition.
  if (host == nullptr || context.constant_size(work_index) != host->output_channels)
    return READER_OK;
  // Past a Reshape it is a bias only while the Reshape keeps the
  // layer's channels.
  if (p1->type == RESHAPE && p1->output_channels != host->output_channels) return READER_OK;
  // Absorbed only where the layer's fusion chain reaches it: a bias
  // Add off that chain stays a layer rather than vanish unfolded.
  record.keep = 0;
  const auto folds = context.match_folds(host->index);
  const bool folded = std::ranges::any_of(folds, [work_index](const fold& f) {
    return f.kind == fold_kind::bias && f.work_index == work_index;
  });
  if (!folded) record.keep = 1;
  return READER_OK;
}

std::int32_t MergeBatchNorm(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  record.type = SCALE;
  if (record.inputs_number != 1) return READER_OK;
  // The nearest layer with weights above decides: it folds this
  // BatchNormalization exactly when its fusion chain reaches it.
  onnx_node* host = context.Producer(record);
  for (int step = 0; host != nullptr && step < 4; ++step, host = context.Producer(*host)) {
    if (!TakesWeights(context.op_of(host->index))) continue;
    for (const fold& f : context.match_folds(host->index)) {
      const bool folds_this =
          (f.kind == fold_kind::batch_norm || f.kind == fold_kind::batch_norm_with_epsilon) &&
          f.work_index == work_index;
      if (!folds_this) continue;
      record.type = BATCH_NORM;
      record.keep = 0;
      host->bn_epsilon = record.bn_epsilon;
    }
    break;
  }
  return READER_OK;
}

std::int32_t MergeRelu6(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  onnx_node* from = context.Producer(record);
  // Bounds that truncate to 0 and 6 make a ReLU6.
  const bool relu6 = record.clip_min > -1.0f && record.clip_min < 1.0f && record.clip_max >= 6.0f &&
                     record.clip_max < 7.0f;
  if (record.inputs_number == 1 && from->type == CONV && relu6) {
    from->activation = static_cast<std::int32_t>(activation_type::RELU6);
    record.keep = 0;
  }
  return READER_OK;
}
