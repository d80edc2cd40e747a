// Third translation step: the bounds of Clip records.

#include "constants/tensor_values.h"
#include "onnx_class.h"

namespace {

bool ClipBoundType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::INT32,
                                    onnx::TensorProto::INT64, onnx::TensorProto::FLOAT16});
}

}  // namespace

std::int32_t onnx_class::CalculateClipNode() {
  for (std::size_t j = 0; j < work_nodes.size(); ++j) {
    const onnx::NodeProto& node = GraphNodeOf(static_cast<std::int32_t>(j));
    if (node.op_type() != "Clip") continue;
    onnx_node& record = work_nodes[j];
    // Before opset 11 the bounds are attributes.
    for (const auto& attribute : node.attribute()) {
      if (attribute.name() == "min" && attribute.has_f()) record.clip_min = attribute.f();
      if (attribute.name() == "max" && attribute.has_f()) record.clip_max = attribute.f();
    }
    // From opset 11 on they are inputs 1 and 2, from an initializer or a
    // Constant node.
    for (int i = 1; i <= 2 && i < node.input_size(); ++i) {
      const std::string& name = node.input(i);
      if (name.empty()) continue;
      const onnx::TensorProto* tensor = FindInitializer(name);
      if (tensor == nullptr) tensor = FindConstantOutput(name);
      if (tensor == nullptr || !ClipBoundType(*tensor)) continue;
      const float* values = nullptr;
      std::int32_t count = 0;
      const std::int32_t result = ReadFloatTensor(*tensor, values, count);
      if (result != READER_OK) return result;
      if (count >= 1) (i == 1 ? record.clip_min : record.clip_max) = values[0];
    }
  }
  return READER_OK;
}
