#pragma once

// What folds into a record from the chain of first consumers after it: an
// activation, a bias Add, a BatchNormalization.

#include <cstdint>
#include <string>
#include <vector>

#include "onnx_node.h"
#include "state/graph_lookup.h"
#include "state/record_lists.h"

// A fold that FuseNode applies to a record: what it takes from which work
// record down the chain of first consumers. MergeNodes asks for the same
// folds, so a BatchNormalization is folded by exactly one of the two.
enum class fold_kind { bias, activation, relu_only, batch_norm, batch_norm_with_epsilon };
struct fold {
  fold_kind kind;
  std::int32_t work_index;
};
std::vector<fold> MatchFolds(std::int32_t work_index, const std::vector<onnx_node>& work,
                             const graph_lookup& graph);

// Completes the validated record at `row` with its folds and writes the
// fusion text: the names of the tensors that hold the folded constants.
std::int32_t FuseNode(std::int32_t row, record_lists& lists, const graph_lookup& graph,
                      std::string& text);
