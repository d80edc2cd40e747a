// Lookups over the parsed graph that several translation steps share.

#include "onnx_class.h"

// work_index is not bounds-checked; it must be a valid record position.
const onnx::NodeProto& onnx_class::GraphNodeOf(std::int32_t work_index) const {
  return model.graph().node(graph_node_indices[work_index]);
}

// Gives the node CreateNodes recorded as the first writer of the tensor, or null for initializers,
// network inputs and unknown names.
const onnx::NodeProto* onnx_class::ProducerOf(const std::string& tensor) const {
  const auto found = first_output_producers.find(tensor);
  if (found == first_output_producers.end()) return nullptr;
  return &model.graph().node(found->second);
}

const onnx::TensorProto* onnx_class::FindInitializer(const std::string& tensor) const {
  // Optional operands left out of a node have empty names, which never name an initializer.
  if (tensor.empty()) return nullptr;
  const auto found = initializer_positions.find(tensor);
  return found == initializer_positions.end() ? nullptr : &model.graph().initializer(found->second);
}

const onnx::TensorProto* onnx_class::FindConstantOutput(const std::string& tensor) const {
  const onnx::NodeProto* producer = ProducerOf(tensor);
  // A tensor counts as constant only when its producer's first attribute holds a tensor; other
  // attributes are not consulted.
  if (producer == nullptr || producer->attribute_size() == 0 || !producer->attribute(0).has_t()) {
    return nullptr;
  }
  return &producer->attribute(0).t();
}

namespace {

// Follows a tensor back through nodes that pass their first operand on
// unchanged (as far as the records are concerned).
template <typename PassesOn>
std::string TraceBack(const onnx_class& reader, std::string tensor, std::int32_t node_count,
                      PassesOn passes_on,
                      const onnx::NodeProto* (onnx_class::*producer_of)(const std::string&) const) {
  // The checker guarantees an acyclic graph; the bound only keeps a
  // malformed one from looping.
  for (std::int32_t step = 0; step < node_count; ++step) {
    const onnx::NodeProto* producer = (reader.*producer_of)(tensor);
    // Stops at the first producer that does not pass its operand on or has no operands, and
    // returns the last tensor name reached.
    if (producer == nullptr || !passes_on(producer->op_type()) || producer->input_size() == 0)
      break;
    // Only the first operand is followed, even for nodes with several.
    tensor = producer->input(0);
  }
  return tensor;
}

}  // namespace

std::string onnx_class::TraceIdentity(const std::string& tensor) const {
  return TraceBack(
      *this, tensor, model.graph().node_size(),
      [](const std::string& op) { return op == "Identity"; }, &onnx_class::ProducerOf);
}

// Also reads through Cast, so a weight reached through W -> Cast -> Identity traces back to W
// itself.
std::string onnx_class::TraceWeightName(const std::string& tensor) const {
  return TraceBack(
      *this, tensor, model.graph().node_size(),
      [](const std::string& op) { return op == "Identity" || op == "Cast"; },
      &onnx_class::ProducerOf);
}

const onnx::TensorProto* onnx_class::FindConstantTensor(const std::string& tensor) const {
  const onnx::TensorProto* initializer = FindInitializer(tensor);
  // An initializer wins over a Constant output with the same name.
  return initializer != nullptr ? initializer : FindConstantOutput(tensor);
}

const std::vector<std::int32_t>& onnx_class::TensorDimsOf(std::int32_t work_index,
                                                          const std::string& tensor) {
  // The empty result is static so that the returned reference stays valid after the call.
  static const std::vector<std::int32_t> kUnknown;
  tensor_dims_map& known = node_tensor_dims[graph_node_indices[work_index]];
  const auto found = known.find(tensor);
  return found == known.end() ? kUnknown : found->second;
}
