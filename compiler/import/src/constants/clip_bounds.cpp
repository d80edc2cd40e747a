// Third translation step: the bounds of Clip records.

#include "constants/constant_steps.h"
#include "constants/tensor_data.h"
#include "constants/tensor_values.h"

namespace {

bool ClipBoundType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::INT32,
                                    onnx::TensorProto::INT64, onnx::TensorProto::FLOAT16});
}

}  // namespace

std::int32_t CalculateClipNode(const graph_lookup& graph, std::vector<onnx_node>& work,
                               float_arena& buffers, reader_message& message) {
  // work[j] is the record of graph node j, so the index selects both.
  for (std::size_t j = 0; j < work.size(); ++j) {
    const onnx::NodeProto& node = graph.GraphNodeOf(static_cast<std::int32_t>(j));
    if (node.op_type() != "Clip") continue;
    onnx_node& record = work[j];
    // Before opset 11 the bounds are attributes.
    for (const auto& attribute : node.attribute()) {
      // Attributes are read first, so bounds given as inputs below replace them.
      if (attribute.name() == "min" && attribute.has_f()) record.clip_min = attribute.f();
      if (attribute.name() == "max" && attribute.has_f()) record.clip_max = attribute.f();
    }
    // From opset 11 on they are inputs 1 and 2, from an initializer or a
    // Constant node.
    for (int i = 1; i <= 2 && i < node.input_size(); ++i) {
      const std::string& name = node.input(i);
      if (name.empty()) continue;
      const onnx::TensorProto* tensor = graph.FindInitializer(name);
      if (tensor == nullptr) tensor = graph.FindConstantOutput(name);
      // A bound that is neither an initializer nor a Constant output, or is of another type,
      // leaves the value from the attribute or the record's default.
      if (tensor == nullptr || !ClipBoundType(*tensor)) continue;
      const float* values = nullptr;
      std::int32_t count = 0;
      // A failed read stops the whole step and returns its code.
      const std::int32_t result = ReadFloatTensor(*tensor, buffers, message, values, count);
      if (result != READER_OK) return result;
      // Only the first value is used; an empty tensor leaves the bound as it was.
      if (count >= 1) (i == 1 ? record.clip_min : record.clip_max) = values[0];
    }
  }
  return READER_OK;
}
