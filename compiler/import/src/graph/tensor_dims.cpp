// First translation step: shapes of every declared tensor, network_info, one
// record per graph node (create_nodes.cpp), and the node attributes read into
// the records.

#include <iterator>

#include "attributes/node_params.h"
#include "graph/graph_steps.h"
#include "reader_messages.h"

namespace {

// The limit is the length of network_info's fixed inputs array.
constexpr std::size_t kMaxNetworkInputs = std::size(network_info{}.inputs);

// Dimensions of a declared shape: a symbolic dimension counts 0, one with
// neither value nor name is left out.
std::vector<std::int32_t> ShapeDims(const onnx::TensorShapeProto& shape) {
  // For {N, 3, 224, 224} with a symbolic N the result is {0, 3, 224, 224}. Each value is narrowed
  // to 32 bits.
  std::vector<std::int32_t> dims;
  for (const auto& dim : shape.dim()) {
    if (dim.has_dim_value()) {
      dims.push_back(static_cast<std::int32_t>(dim.dim_value()));
    } else if (dim.has_dim_param()) {
      dims.push_back(0);
    }
  }
  return dims;
}

// Gives null when the name, type, tensor type or shape is missing; callers skip such entries.
const onnx::TensorShapeProto* DeclaredShape(const onnx::ValueInfoProto& value) {
  if (!value.has_name() || !value.has_type() || !value.type().has_tensor_type() ||
      !value.type().tensor_type().has_shape()) {
    return nullptr;
  }
  return &value.type().tensor_type().shape();
}

}  // namespace

// Sources are read in this order: initializers, value_info, graph inputs, graph outputs. A later
// declaration of the same name overwrites the dims, so a graph input's shape wins over an
// initializer's.
std::int32_t CollectTensorDims(model_shapes& shapes, graph_lookup& lookup, network_info& network,
                               reader_message& message) {
  const onnx::GraphProto& graph = lookup.graph();
  for (std::int32_t i = 0; i < graph.initializer_size(); ++i) {
    const onnx::TensorProto& initializer = graph.initializer(i);
    if (!initializer.has_name()) continue;
    lookup.initializer_positions.try_emplace(initializer.name(), i);
    shapes.all_tensor_dims[initializer.name()].assign(initializer.dims().begin(),
                                                      initializer.dims().end());
  }
  for (const auto& value : graph.value_info()) {
    // A value_info entry with a type but no shape adds nothing.
    if (const auto* shape = DeclaredShape(value))
      shapes.all_tensor_dims[value.name()] = ShapeDims(*shape);
  }
  for (const auto& input : graph.input()) {
    const auto* shape = DeclaredShape(input);
    if (shape == nullptr) continue;
    const tensor_dims dims = ShapeDims(*shape);
    // A graph input already known by name, for example one that also has an initializer, is not a
    // network input.
    if (!shapes.all_tensor_dims.contains(input.name())) {
      // This is checked before the push, so there are never more network inputs than slots. No
      // node is named, because the refusal concerns the whole model.
      if (shapes.network_input_names.size() == kMaxNetworkInputs) {
        message.Replace(kTooManyLinks);
        message.ExplainRefusal("the whole model: a network reads at most " +
                               std::to_string(kMaxNetworkInputs) + " inputs, and input '" +
                               input.name() + "' is one more");
        return READER_INVALID_ARGUMENT;
      }
      // Ordinals follow graph input order; CreateNodes uses the same order through
      // network_input_names.
      const auto ordinal = static_cast<std::int32_t>(shapes.network_input_names.size());
      shapes.network_input_names.push_back(input.name());
      shapes.network_inputs_by_ordinal[ordinal] = dims;
      shapes.network_info_inputs[ordinal] = dims;
      shapes.network_inputs_by_name[input.name()] = dims;
    }
    shapes.all_tensor_dims[input.name()] = dims;
  }
  network.input_count = static_cast<std::int32_t>(shapes.network_input_names.size());
  for (const auto& [ordinal, d] : shapes.network_info_inputs) {
    const std::size_t n = d.size();
    // These are the last three dims. {1, 10} gives channels 1, height 1 and width 10, while {10}
    // gives channels 1, height -1 and width 10.
    network.inputs[ordinal].channels = n >= 3 ? d[n - 3] : 1;
    network.inputs[ordinal].height = n >= 2 ? d[n - 2] : -1;
    network.inputs[ordinal].width = n >= 1 ? d[n - 1] : -1;
  }
  for (const auto& output : graph.output()) {
    const auto* shape = DeclaredShape(output);
    if (shape == nullptr) continue;
    const tensor_dims dims = ShapeDims(*shape);
    // Outputs follow the same rule: one whose dims are already known gets no ordinal.
    if (!shapes.all_tensor_dims.contains(output.name())) {
      shapes.network_outputs_by_ordinal[static_cast<std::int32_t>(
          shapes.network_outputs_by_name.size())] = dims;
      shapes.network_outputs_by_name[output.name()] = dims;
    }
    shapes.all_tensor_dims[output.name()] = dims;
  }
  return READER_OK;
}

// Stops at the first failing step and returns its result.
std::int32_t CalculateTensorDims(model_shapes& shapes, graph_lookup& lookup,
                                 std::vector<onnx_node>& work, network_info& network,
                                 reader_message& message) {
  std::int32_t result = CollectTensorDims(shapes, lookup, network, message);
  if (result == READER_OK) result = CreateNodes(shapes, lookup, work, message);
  if (result != READER_OK) return result;
  const onnx::GraphProto& graph = lookup.graph();
  for (std::int32_t g = 0; g < graph.node_size(); ++g) {
    const onnx::NodeProto& node = graph.node(g);
    // Nodes with an empty op_type are skipped, as in CreateNodes. Constant nodes still have their
    // parameters read and their tensors entered, but they have no record.
    if (node.op_type().empty()) continue;
    std::string text;
    // `text` is filled here and handed on to ApplyNodeParams.
    result = GetNodeParams(node, lookup, text, message);
    if (result != READER_OK) {
      message.NameRefusedNode(lookup.OriginOfGraphNode(g));
      message.Append("Unable to get Node Params. ");
      return result;
    }
    const std::string& op = node.op_type();
    tensor_dims_map& tensors = shapes.node_tensor_dims[g];
    // Only named tensors with known dims enter the node's map.
    const auto add_known = [&](const std::string& name) {
      const auto found = shapes.all_tensor_dims.find(name);
      if (!name.empty() && found != shapes.all_tensor_dims.end()) tensors[name] = found->second;
    };
    const auto add_inputs = [&](int first, int last) {
      for (int i = first; i <= last && i < node.input_size(); ++i) add_known(node.input(i));
    };
    if (node.input_size() > 0) add_known(node.input(0));
    // An LSTM can write Y, Y_h and Y_c; other nodes enter only their first output.
    const int outputs = op == "LSTM" ? 3 : 1;
    for (int i = 0; i < outputs && i < node.output_size(); ++i) add_known(node.output(i));
    // Reshape and Slice take operands 1 to 4, Resize its roi, scales and sizes, and an LSTM
    // operands 1 to 7, or 3 to 7 when it has fewer than three.
    if (op == "Reshape" || op == "Slice") add_inputs(1, 4);
    if (op == "Resize") add_inputs(1, 3);
    if (op == "LSTM") add_inputs(node.input_size() >= 3 ? 1 : 3, 7);
    const std::int32_t position = lookup.FindNodeIndex(g);
    // Parameters go into a record only for nodes that have one.
    if (position >= 0) ApplyNodeParams(g, text, work[position], lookup, shapes);
  }
  return READER_OK;
}
