// The constant operand of an element-wise record, and what fused into it.

#include "attributes/param_text.h"
#include "constants/tensor_values.h"
#include "onnx_class.h"

std::int32_t onnx_class::ReadElementWiseConstants(std::int32_t row,
                                                  const std::string& fusion_text) {
  const std::int32_t work_index = validated_to_work[row];
  const onnx::NodeProto& node = GraphNodeOf(work_index);
  const std::string& op = node.op_type();
  onnx_node& record = validated_nodes[row];
  if (op == "Add" && record.weights_number == 0 && record.prelu_slope_number == 0) return READER_OK;
  const bool has_constant = op != "Mul" || record.weights_number > 0;
  record.weights_number = 0;

  const std::vector<std::string> words = SplitWords(fusion_text);
  const auto word = [&words](std::size_t i) { return i < words.size() ? words[i] : std::string(); };

  std::int32_t result = READER_OK;
  if (has_constant && node.input_size() >= 2) {
    result = ReadNamedFloats(node.input(1), "ERROR: Tensor Proto DataType for weights not FLOAT.",
                             record.weights, record.weights_number);
    // A Constant node named like the operand also supplies it.
    const auto named = tensor_nodes_by_name.find(node.input(1));
    const std::vector<std::int32_t> no_nodes;
    for (const std::int32_t g : named == tensor_nodes_by_name.end() ? no_nodes : named->second) {
      if (result != READER_OK || record.weights != nullptr) break;
      const onnx::NodeProto& constant = model.graph().node(g);
      if (&constant == &node) continue;
      const onnx::TensorProto& tensor = constant.attribute(0).t();
      if (!TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::FLOAT16})) {
        AppendMessage("ERROR: Tensor Proto DataType for weights not FLOAT.");
        return READER_MODEL_ERROR;
      }
      result = ReadFloatTensor(tensor, record.weights, record.weights_number);
    }
    if (result == READER_OK) result = SpreadElementWiseConstant(row);
  }
  if (result == READER_OK && op == "Mul" && record.bias_present == 1) {
    result = ReadNamedFloats(word(0), "ERROR: Tensor Proto DataType for bias not FLOAT.",
                             record.bias, record.bias_number);
  }
  if (result == READER_OK && record.prelu_slope_number > 0) {
    result = ReadNamedFloats(word(op == "Mul" ? 1 : 0),
                             "ERROR: Tensor Proto DataType for PRelu weights not FLOAT.",
                             record.prelu_slope, record.prelu_slope_number);
  }
  return result;
}
