// Folding records into their neighbours on the work list: Pad into the layer
// it pads, BatchNormalization into the layer with weights before it,
// Clip(0, 6) into the convolution it bounds, bias Adds into their layer, and
// records the compilers see through marked as not kept.

#include <algorithm>
#include <iterator>

#include "constants/tensor_values.h"
#include "passes/graph_passes.h"
#include "passes/merge/merge_folds.h"
#include "passes/window_padding.h"

namespace {

// Pairs a record type with the fold that MergeRecords runs for it.
struct merge_entry {
  std::int32_t type;
  merge_fold fold;
};

// Kinds not listed fold nothing.
constexpr merge_entry kMergeFolds[] = {
    {CONV, MergeWindowPadding},
    {CONV_TRANSPOSE, MergeWindowPadding},
    {MAXPOOL, MergeWindowPadding},
    {AVERAGEPOOL, MergeWindowPadding},
    {CONCAT, MergeConcat},
    {ADD, MergeBias},
    {BATCH_NORM, MergeBatchNorm},
    {ADD_CONST, MergeScalarConstant},
    {MUL_CONST, MergeScalarConstant},
    {DIV_CONST, MergeScalarConstant},
    {SUB_CONST, MergeScalarConstant},
    {TRANSPOSE, MergeTranspose},
    {RESHAPE, MergeReshape},
    {SLICE, MergeSlice},
    {FLATTEN, MergeFlatten},
    {CLIP, MergeRelu6},
};

}  // namespace

// Only the first operand counts; null when the record has none.
onnx_node* merge_context::Producer(const onnx_node& record) const {
  return record.inputs_number > 0 ? &work[record.inputs[0]] : nullptr;
}

// Only the first reader counts; null when the record has none.
onnx_node* merge_context::Consumer(const onnx_node& record) const {
  return record.outputs_number > 0 ? &work[record.outputs[0]] : nullptr;
}

// A fold may change later records' keep or type before their own turn comes. The first result
// other than READER_OK stops the pass.
std::int32_t MergeRecords(merge_context& context) {
  for (std::size_t j = 0; j < context.work.size(); ++j) {
    const std::int32_t type = context.work[j].type;
    // The lookup matches on the entry's type; kinds not in the table are skipped.
    const auto entry = std::ranges::find(kMergeFolds, type, &merge_entry::type);
    if (entry == std::end(kMergeFolds)) continue;
    if (const std::int32_t result = entry->fold(context, static_cast<std::int32_t>(j));
        result != READER_OK) {
      return result;
    }
  }
  return READER_OK;
}

std::int32_t MergeNodes(std::vector<onnx_node>& work, const graph_lookup& graph,
                        reader_message& message) {
  // Binds every graph query into the context, so the folds never touch graph_lookup.
  merge_context context{
      work,
      [&graph](std::int32_t j) -> const std::string& { return graph.GraphNodeOf(j).op_type(); },
      [&](std::int32_t j) { return WindowRule(work[j], graph.GraphNodeOf(j)); },
      [&graph](std::int32_t j) { return HasExplicitPadding(graph.GraphNodeOf(j)); },
      [&graph](std::int32_t j) -> std::int64_t {
        // The first operand that traces to a constant tensor gives the count. Example: Add(x, b)
        // with b holding 64 values gives 64, which MergeBias compares with the layer's channels.
        for (const std::string& operand : graph.GraphNodeOf(j).input()) {
          const onnx::TensorProto* constant =
              graph.FindConstantTensor(graph.TraceWeightName(operand));
          if (constant != nullptr) return TensorElementCount(*constant);
        }
        return -1;
      },
      [&](std::int32_t j) { return MatchFolds(j, work, graph); },
      message.text,
      [&](std::int32_t j, const std::string& rule) {
        // The node is named first, then the rule it breaks.
        message.NameRefusedNode(graph.OriginOfWorkRecord(j));
        message.ExplainRefusal(rule);
      },
  };
  return MergeRecords(context);
}
