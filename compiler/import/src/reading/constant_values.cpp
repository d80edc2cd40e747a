/*
 * Rewrites, in place, each Constant node's number or number-list attribute into a single tensor
 * attribute named "value".
 */
#include "reading/constant_values.h"

#include <string>

void StoreConstantValuesAsTensors(onnx::GraphProto& graph) {
  for (onnx::NodeProto& node : *graph.mutable_node()) {
    // The checker lets a Constant carry exactly one value attribute.
    if (node.op_type() != "Constant" || node.attribute_size() != 1) continue;
    onnx::AttributeProto& attribute = *node.mutable_attribute(0);
    const std::string& kind = attribute.name();
    onnx::TensorProto value;
    // A single number gets no dims, so it becomes a scalar tensor; a list gets one dim holding its
    // length, so three floats give dims [3].
    if (kind == "value_float") {
      value.set_data_type(onnx::TensorProto::FLOAT);
      value.add_float_data(attribute.f());
    } else if (kind == "value_floats") {
      value.set_data_type(onnx::TensorProto::FLOAT);
      value.add_dims(attribute.floats_size());
      *value.mutable_float_data() = attribute.floats();
    } else if (kind == "value_int") {
      value.set_data_type(onnx::TensorProto::INT64);
      value.add_int64_data(attribute.i());
    } else if (kind == "value_ints") {
      value.set_data_type(onnx::TensorProto::INT64);
      value.add_dims(attribute.ints_size());
      *value.mutable_int64_data() = attribute.ints();
    } else {
      continue;
    }
    // Clear drops the old number fields, leaving only the tensor; attributes of any other name
    // were skipped above and stay as they are.
    attribute.Clear();
    attribute.set_name("value");
    attribute.set_type(onnx::AttributeProto::TENSOR);
    *attribute.mutable_t() = std::move(value);
  }
}
