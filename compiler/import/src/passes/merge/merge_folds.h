#pragma once

// The folds MergeNodes applies to the work list, one per record kind: a
// record folds into a neighbour (or a neighbour into it) and the folded one
// is no longer kept. A fold sees the graph only through the context, so any
// front end that fills a work list can run them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "onnx_node.h"
#include "passes/fuse_nodes.h"

struct merge_context {
  std::vector<onnx_node>& work;
  // Operator name of a work record's graph node.
  std::function<const std::string&(std::int32_t work_index)> op_of;
  // Why a window record does not lay out exactly the windows of its graph
  // node (WindowRule); empty when it does.
  std::function<std::string(std::int32_t work_index)> window_rule;
  // Whether the graph node's own pads attribute pads anything.
  std::function<bool(std::int32_t work_index)> explicitly_padded;
  // Values in the constant operand of a two-operand record, -1 without one.
  std::function<std::int64_t(std::int32_t work_index)> constant_size;
  // What FuseNode will fold into a record (MatchFolds).
  std::function<std::vector<fold>(std::int32_t work_index)> match_folds;
  // Refusal texts are appended here.
  std::string& message;
  // Names the node a refusal concerns and the rule it breaks.
  std::function<void(std::int32_t work_index, const std::string& rule)> explain_refusal;

  // The record's first operand and first reader, or null.
  onnx_node* Producer(const onnx_node& record) const;
  onnx_node* Consumer(const onnx_node& record) const;
};

// Returns a reader result; a refusal has appended its text.
using merge_fold = std::int32_t (*)(merge_context&, std::int32_t work_index);

// Runs the fold of each work record's kind, in list order.
std::int32_t MergeRecords(merge_context& context);

// The folds, by the kinds in MergeRecords' table.
std::int32_t MergeWindowPadding(merge_context&, std::int32_t work_index);   // convolution, pooling
std::int32_t MergeBias(merge_context&, std::int32_t work_index);            // ADD
std::int32_t MergeBatchNorm(merge_context&, std::int32_t work_index);       // BATCH_NORM
std::int32_t MergeRelu6(merge_context&, std::int32_t work_index);           // CLIP
std::int32_t MergeSlice(merge_context&, std::int32_t work_index);           // SLICE
std::int32_t MergeConcat(merge_context&, std::int32_t work_index);          // CONCAT
std::int32_t MergeScalarConstant(merge_context&, std::int32_t work_index);  // *_CONST
std::int32_t MergeTranspose(merge_context&, std::int32_t work_index);       // TRANSPOSE
std::int32_t MergeReshape(merge_context&, std::int32_t work_index);         // RESHAPE
std::int32_t MergeFlatten(merge_context&, std::int32_t work_index);         // FLATTEN
