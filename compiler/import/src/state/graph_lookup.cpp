/*
 * Answers questions about the main graph from its index maps: work and graph node positions,
 * tensor producers and initializer positions. Constant lookups try an initializer first, then the
 * first tensor attribute of the producing node. The Trace methods walk producer chains back
 * through ops that pass data on. Clear empties every map, so they must be refilled before the next
 * graph is read.
 */
#include "state/graph_lookup.h"

#include "refusal_tail.h"

std::int32_t graph_lookup::FindNodeIndex(std::int32_t graph_node) const {
  // A negative or out-of-range graph position gives -1 instead of reading past the vector.
  const bool known = graph_node >= 0 && graph_node < std::ssize(work_index_of_graph_node);
  return known ? work_index_of_graph_node[graph_node] : -1;
}

const onnx::NodeProto& graph_lookup::GraphNodeOf(std::int32_t work_index) const {
  return graph().node(graph_node_indices[work_index]);
}

std::string graph_lookup::OriginOfGraphNode(std::int32_t graph_node) const {
  const onnx::NodeProto& node = graph().node(graph_node);
  return OnnxNodeOrigin(node.name(), node.op_type(), graph_node);
}

std::string graph_lookup::OriginOf(const onnx::NodeProto& node) const {
  for (std::int32_t i = 0; i < graph().node_size(); ++i) {
    if (&graph().node(i) == &node) return OriginOfGraphNode(i);
  }
  // A node not found in the main graph by address gets position -1 in its origin.
  return OnnxNodeOrigin(node.name(), node.op_type(), -1);
}

const onnx::NodeProto* graph_lookup::ProducerOf(const std::string& tensor) const {
  const auto found = first_output_producers.find(tensor);
  if (found == first_output_producers.end()) return nullptr;
  return &graph().node(found->second);
}

const onnx::TensorProto* graph_lookup::FindInitializer(const std::string& tensor) const {
  if (tensor.empty()) return nullptr;
  const auto found = initializer_positions.find(tensor);
  return found == initializer_positions.end() ? nullptr : &graph().initializer(found->second);
}

const onnx::TensorProto* graph_lookup::FindConstantOutput(const std::string& tensor) const {
  const onnx::NodeProto* producer = ProducerOf(tensor);
  // Any producer whose first attribute holds a tensor counts, a Constant's value among them; a
  // Constant given by value_float or value_ints gives null.
  if (producer == nullptr || producer->attribute_size() == 0 || !producer->attribute(0).has_t()) {
    return nullptr;
  }
  return &producer->attribute(0).t();
}

const onnx::TensorProto* graph_lookup::FindConstantTensor(const std::string& tensor) const {
  const onnx::TensorProto* initializer = FindInitializer(tensor);
  // An initializer wins over a Constant output of the same name.
  return initializer != nullptr ? initializer : FindConstantOutput(tensor);
}

namespace {

// Follows a tensor back through nodes that pass their first operand on
// unchanged (as far as the records are concerned).
template <typename PassesOn>
std::string TraceBack(const graph_lookup& lookup, std::string tensor, PassesOn passes_on) {
  // The checker guarantees an acyclic graph; the bound only keeps a
  // malformed one from looping.
  for (std::int32_t step = 0; step < lookup.graph().node_size(); ++step) {
    const onnx::NodeProto* producer = lookup.ProducerOf(tensor);
    // Stops at a tensor with no producer, at an op passes_on rejects, or at a producer without
    // inputs.
    if (producer == nullptr || !passes_on(producer->op_type()) || producer->input_size() == 0)
      break;
    tensor = producer->input(0);
  }
  return tensor;
}

}  // namespace

std::string graph_lookup::TraceIdentity(const std::string& tensor) const {
  return TraceBack(*this, tensor, [](const std::string& op) { return op == "Identity"; });
}

// Cast also passes here, so in W -> Cast -> Identity -> w, tracing w gives W and the weight is
// found under its stored name.
std::string graph_lookup::TraceWeightName(const std::string& tensor) const {
  return TraceBack(*this, tensor,
                   [](const std::string& op) { return op == "Identity" || op == "Cast"; });
}

std::string graph_lookup::TraceUnchanged(const std::string& tensor) const {
  return TraceBack(*this, tensor, [](const std::string& op) {
    // Squeeze and Unsqueeze change shape, yet count here as passing their data on unchanged.
    return op == "Identity" || op == "Dropout" || op == "Squeeze" || op == "Unsqueeze";
  });
}

void graph_lookup::Clear() {
  initializer_positions.clear();
  first_output_producers.clear();
  tensor_nodes_by_name.clear();
  graph_node_indices.clear();
  work_index_of_graph_node.clear();
}
