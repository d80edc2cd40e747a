// Completing a record with what follows it: an activation, a bias Add and a
// BatchNormalization down the chain of sole consumers fold into it.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "graph/weighted_operators.h"
#include "passes/fuse_nodes.h"

namespace {

// Caps both how far the walk down sole consumers goes and how long a pattern may be; the longest
// patterns use all five slots.
constexpr std::size_t kLongestChain = 5;

// Chain members: an operator name, "Add*" for an Add that MergeNodes
// absorbed, "act" for any activation, or alternatives joined by '|'.
struct fold_pattern {
  // Slots past the last member are empty views, and the length count in MatchFolds stops at the
  // first empty one.
  std::array<std::string_view, kLongestChain> chain;
  fold_kind kind;  // applied to the last member
};

using enum fold_kind;

// Tried in this order; a later match overwrites what an earlier one set.
constexpr fold_pattern kWeightedPatterns[] = {
    {{"Add*"}, bias},
    {{"act"}, activation},
    {{"BatchNormalization"}, batch_norm},
    {{"Reshape", "Add*"}, bias},
    {{"Add*|BatchNormalization|Reshape", "act"}, activation},
    {{"Add*", "BatchNormalization"}, batch_norm_with_epsilon},
    {{"Cast", "BatchNormalization"}, batch_norm_with_epsilon},
    {{"Reshape", "Reshape", "Add*"}, bias},
    {{"Add*", "BatchNormalization", "act"}, activation},
    {{"Reshape", "Add*", "act"}, activation},
    {{"Reshape", "Add*", "BatchNormalization"}, batch_norm_with_epsilon},
    {{"Add*", "Cast", "BatchNormalization"}, batch_norm_with_epsilon},
    {{"Squeeze", "Transpose", "Add*"}, bias},
    {{"Reshape", "Add*", "BatchNormalization", "act"}, activation},
    {{"Reshape", "Reshape", "Add*", "act"}, activation},
    {{"Reshape", "Reshape", "Add*", "BatchNormalization"}, batch_norm_with_epsilon},
    {{"Squeeze", "Transpose", "Add*", "act"}, activation},
    {{"Cast", "BatchNormalization", "Cast", "act"}, activation},
    {{"Reshape", "Reshape", "Add*", "BatchNormalization", "act"}, activation},
    {{"Add*", "Cast", "BatchNormalization", "Cast", "Relu"}, relu_only},
};

// A Mul takes a bias and an activation but never a BatchNormalization.
constexpr fold_pattern kMulPatterns[] = {
    {{"Add*"}, bias},
    {{"act"}, activation},
    {{"Add*", "act"}, activation},
};

constexpr fold_pattern kActivationPatterns[] = {
    {{"act"}, activation},
};

bool IsActivation(const std::string& op) {
  return op == "Relu" || op == "LeakyRelu" || op == "PRelu";
}

// Kinds that carry a following activation, its slope their only fold.
bool TakesActivationOnly(const std::string& op) {
  return op == "Add" || op == "Sub" || op == "Div" || op == "MaxPool" || op == "AveragePool" ||
         op == "BatchNormalization";
}

}  // namespace

// Walks the chain of sole consumers, then tests each pattern of the operator's group as a prefix
// of that chain. Each match yields one fold aimed at the chain member in the pattern's last slot.
// Kinds outside the three groups get an empty span and no folds. Example: Conv then an absorbed
// Add then Relu gives the chain [Add, Relu]. {"Add*"} folds the bias at Add, {"act"} fails on Add,
// and the two-slot Add*|…, act pattern folds the activation at Relu.
std::vector<fold> MatchFolds(std::int32_t work_index, const std::vector<onnx_node>& work_nodes,
                             const graph_lookup& graph) {
  const std::string& op = graph.GraphNodeOf(work_index).op_type();
  std::span<const fold_pattern> patterns;
  if (TakesWeights(op)) {
    patterns = kWeightedPatterns;
  } else if (op == "Mul") {
    patterns = kMulPatterns;
  } else if (TakesActivationOnly(op)) {
    patterns = kActivationPatterns;
  }
  std::vector<std::int32_t> chain;
  // The test is made on the record whose consumer joins next. So the last member pushed may itself
  // have several readers or be a graph output.
  for (std::int32_t member = work_index; chain.size() < kLongestChain;) {
    const onnx_node& record = work_nodes[member];
    // What another consumer reads, or the graph declares as an output,
    // must stay as it was before the fold.
    if (record.outputs_number != 1 || record.is_graph_output != 0) break;
    member = record.outputs[0];
    chain.push_back(member);
  }
  // Splits `wanted` on '|' and accepts the member if any alternative fits. "Add*" needs an Add
  // whose keep MergeNodes cleared. For "Add*|BatchNormalization|Reshape" it tries the three names
  // in turn. After the last one, start passes size and the loop ends.
  const auto member_is = [&](std::int32_t member, std::string_view wanted) {
    const std::string& member_op = graph.GraphNodeOf(member).op_type();
    for (std::size_t start = 0; start <= wanted.size();) {
      // With no bar left, find gives npos, which the clamp turns into the end of the string.
      const std::size_t bar = std::min(wanted.find('|', start), wanted.size());
      const std::string_view choice = wanted.substr(start, bar - start);
      if ((choice == "Add*" && member_op == "Add" && work_nodes[member].keep == 0) ||
          (choice == "act" && IsActivation(member_op)) || choice == member_op) {
        return true;
      }
      start = bar + 1;
    }
    return false;
  };
  std::vector<fold> folds;
  for (const fold_pattern& pattern : patterns) {
    std::size_t length = 0;
    while (length < kLongestChain && !pattern.chain[length].empty()) ++length;
    // A pattern longer than the walked chain cannot match.
    if (length > chain.size()) continue;
    bool matches = true;
    for (std::size_t k = 0; k < length && matches; ++k)
      matches = member_is(chain[k], pattern.chain[k]);
    if (matches) folds.push_back({pattern.kind, chain[length - 1]});
  }
  return folds;
}

// Applies the folds in pattern order, so a later match overwrites what an earlier one set,
// including which member's output the record takes. It then writes the tensor names its kind
// expects. An absent tensor is written as "NONE".
std::int32_t FuseNode(std::int32_t row, record_lists& lists, const graph_lookup& graph,
                      std::string& text) {
  const std::int32_t work_index = lists.validated_to_work[row];
  const onnx::NodeProto& node = graph.GraphNodeOf(work_index);
  const std::string& op = node.op_type();
  if (op.empty()) return READER_MODEL_ERROR;
  onnx_node& record = lists.validated_nodes[row];
  std::string bias = "NONE", slope = "NONE";
  std::array<std::string, 4> batch_norm = {"NONE", "NONE", "NONE", "NONE"};

  for (const fold& f : MatchFolds(work_index, lists.work_nodes, graph)) {
    const onnx::NodeProto& member = graph.GraphNodeOf(f.work_index);
    onnx_node& member_record = lists.work_nodes[f.work_index];
    bool output_moves = true;
    switch (f.kind) {
      case fold_kind::activation:
        if (member.op_type() == "Relu") {
          record.activation = static_cast<std::int32_t>(activation_type::RELU);
        } else if (member.op_type() == "LeakyRelu") {
          record.activation = static_cast<std::int32_t>(activation_type::LEAKY_RELU);
          // The slope is taken from the LeakyRelu's own record, not from the graph node.
          record.activation_alpha = member_record.activation_alpha;
        } else {
          record.activation = static_cast<std::int32_t>(activation_type::PRELU);
          // PRelu's slope tensor is its second operand.
          if (member.input_size() >= 2) slope = member.input(1);
          if (member_record.prelu_slope_number != 0)
            record.prelu_slope_number = member_record.prelu_slope_number;
        }
        break;
      // Sets RELU whatever the member's operator is.
      case fold_kind::relu_only:
        record.activation = static_cast<std::int32_t>(activation_type::RELU);
        break;
      // Only bias_present is set here; the output still moves to the Add below.
      case fold_kind::bias:
        record.bias_present = 1;
        if (member.input_size() >= 2) bias = member.input(1);
        // Add is commutative: the bias is whichever operand is constant.
        if (member.input_size() >= 2 &&
            graph.FindConstantTensor(graph.TraceWeightName(bias)) == nullptr &&
            graph.FindConstantTensor(graph.TraceWeightName(member.input(0))) != nullptr) {
          bias = member.input(0);
        }
        break;
      case fold_kind::batch_norm:
      case fold_kind::batch_norm_with_epsilon:
        // With epsilon, the BatchNormalization record is also dropped here. For plain batch_norm,
        // MergeBatchNorm drops it.
        if (f.kind == fold_kind::batch_norm_with_epsilon) {
          record.bn_epsilon = member_record.bn_epsilon;
          member_record.keep = 0;
        }
        // A BatchNormalization with fewer than five operands gives no tensors and leaves the
        // record's output where it was.
        output_moves = member.input_size() >= 5;
        if (output_moves) {
          for (int i = 0; i < 4; ++i) batch_norm[i] = member.input(i + 1);
          record.bn_number = 1;
        }
        break;
    }
    // The record now writes what the folded member wrote, so readers of that member read the
    // record.
    if (output_moves) {
      record.output_name = member_record.output_name;
      record.is_graph_output = member_record.is_graph_output;
    }
  }

  // Six names: bias, then scale, B, mean and variance in ONNX BatchNormalization operand order,
  // then the slope.
  if (TakesWeights(op)) {
    text = bias + " " + batch_norm[0] + " " + batch_norm[1] + " " + batch_norm[2] + " " +
           batch_norm[3] + " " + slope;
  } else if (op == "Mul") {
    text = bias + " " + slope;
  } else if (TakesActivationOnly(op) && op != "BatchNormalization") {
    text = slope;
  } else if (op == "BatchNormalization") {
    // A BatchNormalization record lists its own four tensors, not folded ones.
    const bool complete = node.input_size() >= 5;
    if (complete) record.bn_number = 1;
    text.clear();
    for (int i = 1; i <= 4; ++i)
      text += (i > 1 ? " " : "") + (complete ? node.input(i) : std::string("NONE"));
  }
  // Having no folds is not an error.
  return READER_OK;
}
