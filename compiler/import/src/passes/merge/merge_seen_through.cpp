// Records the compilers see through or take in another form: they are not
// kept, or become a SCALE.

#include "attributes/slice_bounds.h"
#include "passes/merge/merge_folds.h"

std::int32_t MergeConcat(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  const auto folds_away = [&](std::int32_t i) {
    const std::int32_t type = context.work[record.inputs[i]].type;
    return type == UNSQUEEZE || type == CAST;
  };
  if ((record.inputs_number >= 1 && folds_away(0)) || (record.inputs_number >= 2 && folds_away(1)))
    record.keep = 0;
  return READER_OK;
}

std::int32_t MergeScalarConstant(merge_context& context, std::int32_t work_index) {
  context.work[work_index].type = SCALE;
  return READER_OK;
}

std::int32_t MergeTranspose(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  if (record.outputs_number > 0 && context.Consumer(record)->type != LSTM) record.keep = 0;
  return READER_OK;
}

std::int32_t MergeReshape(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  // A Reshape with a consumer is seen through unless its readers need its
  // values moved (PlaceInnerReshapes); the one that ends the network fixes
  // the order of its result.
  if (record.outputs_number > 0) record.keep = 0;
  return READER_OK;
}

std::int32_t MergeSlice(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  const onnx_node* next = context.Consumer(record);
  if (next != nullptr && record.slice_step_h == 1 && record.slice_step_w == 1) {
    record.output_width = next->input_width;
    record.output_height = next->input_height;
    record.output_channels = next->input_channels;
  }
  const onnx_node* from = context.Producer(record);
  if (from != nullptr && from->type == SHAPE) record.keep = 0;
  NormaliseSliceBounds(record);
  return READER_OK;
}

std::int32_t MergeFlatten(merge_context& context, std::int32_t work_index) {
  onnx_node& record = context.work[work_index];
  const onnx_node* next = context.Consumer(record);
  if (next != nullptr && (next->type == DENSE || next->type == MATMUL)) record.keep = 0;
  return READER_OK;
}
