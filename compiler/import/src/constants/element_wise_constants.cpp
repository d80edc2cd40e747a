// The constant operand of an element-wise record, and what fused into it.

#include "attributes/param_text.h"
#include "constants/record_constants.h"

std::int32_t ReadElementWiseConstants(const record_constants& r, const std::string& fusion_text,
                                      const tensor_dims_map& node_dims) {
  const onnx::NodeProto& node = r.node;
  const std::string& op = node.op_type();
  onnx_node& record = r.record;
  // An Add with no constant and no PRelu slope has nothing to read.
  if (op == "Add" && record.weights_number == 0 && record.prelu_slope_number == 0) return READER_OK;
  // Mul reads a constant only when validation already counted one; every other operator always
  // tries; the count is then reset for the read to fill.
  const bool has_constant = op != "Mul" || record.weights_number > 0;
  record.weights_number = 0;

  // Fusion words: for Mul, word 0 names a folded bias and word 1 a PRelu slope; for other
  // operators word 0 names the slope; a missing word reads as "".
  const std::vector<std::string> words = SplitWords(fusion_text);
  const auto word = [&words](std::size_t i) { return i < words.size() ? words[i] : std::string(); };

  std::int32_t result = READER_OK;
  if (has_constant && node.input_size() >= 2) {
    result =
        ReadNamedFloats(r, node.input(1), "ERROR: Tensor Proto DataType for weights not FLOAT.",
                        record.weights, record.weights_number);
    // A Constant node named like the operand also supplies it.
    const auto named = r.graph.tensor_nodes_by_name.find(node.input(1));
    const std::vector<std::int32_t> no_nodes;
    for (const std::int32_t g :
         named == r.graph.tensor_nodes_by_name.end() ? no_nodes : named->second) {
      // Stops at the first failure or once weights are found, and skips the node itself.
      if (result != READER_OK || record.weights != nullptr) break;
      const onnx::NodeProto& constant = r.graph.graph().node(g);
      if (&constant == &node) continue;
      result = ReadFloatConstant(r, constant.attribute(0).t(), node.input(1),
                                 "ERROR: Tensor Proto DataType for weights not FLOAT.",
                                 record.weights, record.weights_number);
    }
    if (result == READER_OK) {
      // The operand as the board holds it, whatever reading the record keeps.
      const auto operand = node_dims.find(node.input(0));
      // An unknown operand shape passes empty dimensions, which SpreadElementWiseConstant leaves
      // unchanged.
      result = SpreadElementWiseConstant(
          r, operand != node_dims.end() ? operand->second : tensor_dims{});
    }
  }
  // Only a Mul with a folded bias reads one.
  if (result == READER_OK && op == "Mul" && record.bias_present == 1) {
    result = ReadNamedFloats(r, word(0), "ERROR: Tensor Proto DataType for bias not FLOAT.",
                             record.bias, record.bias_number);
  }
  if (result == READER_OK && record.prelu_slope_number > 0) {
    result = ReadNamedFloats(r, word(op == "Mul" ? 1 : 0),
                             "ERROR: Tensor Proto DataType for PRelu weights not FLOAT.",
                             record.prelu_slope, record.prelu_slope_number);
  }
  return result;
}
