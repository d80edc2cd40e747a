// One work record per graph node that computes something, linked to the
// records and network inputs it reads.

#include <algorithm>

#include "graph/graph_steps.h"
#include "reader_messages.h"

// Works in two passes over the graph. The first pass gives each computing node a work record and
// fills the producer maps. The second pass links every record to what it reads, so a node may read
// a tensor written by a node later in graph order. The result is READER_OK, or
// READER_INVALID_ARGUMENT once a link list is full and `message` has named the refused node.
std::int32_t CreateNodes(const model_shapes& shapes, graph_lookup& lookup,
                         std::vector<onnx_node>& work, reader_message& message) {
  const onnx::GraphProto& graph = lookup.graph();
  // Every graph node starts with -1, meaning it has no record; nodes with an empty op_type and
  // Constant nodes keep that -1.
  lookup.work_index_of_graph_node.assign(graph.node_size(), -1);
  work.reserve(static_cast<std::size_t>(graph.node_size()));
  for (std::int32_t g = 0; g < graph.node_size(); ++g) {
    const onnx::NodeProto& node = graph.node(g);
    // Nodes whose first attribute holds a tensor are listed under their node name, before any
    // skip, so every such node is listed; nodes sharing a name collect all their positions.
    if (node.attribute_size() > 0 && node.attribute(0).has_t()) {
      lookup.tensor_nodes_by_name[node.name()].push_back(g);
    }
    if (node.op_type().empty()) continue;
    if (node.output_size() > 0 && !lookup.first_output_producers.contains(node.output(0))) {
      lookup.first_output_producers[node.output(0)] = g;
    }
    if (node.op_type() == "Constant") continue;
    // Record positions are dense and in graph order: work[i] belongs to graph node
    // graph_node_indices[i].
    lookup.work_index_of_graph_node[g] =
        static_cast<std::int32_t>(lookup.graph_node_indices.size());
    lookup.graph_node_indices.push_back(g);
    work.emplace_back();
  }

  for (std::size_t p = 0; p < work.size(); ++p) {
    const onnx::NodeProto& node = lookup.GraphNodeOf(static_cast<std::int32_t>(p));
    // An Identity passes its operand on: its consumers link past it, so it
    // stays unlinked itself.
    if (node.op_type() == "Identity") continue;
    onnx_node& record = work[p];
    for (const std::string& operand : node.input()) {
      if (operand.empty()) continue;
      // Reads through any chain of Identity nodes, so the operand links to the first producer that
      // is not an Identity.
      const std::string source = lookup.TraceIdentity(operand);
      const auto network_input =
          std::find(shapes.network_input_names.begin(), shapes.network_input_names.end(), source);
      // Stays -1 for a network input, which links through network_inputs rather than to a record.
      std::int32_t producer = -1;
      if (network_input == shapes.network_input_names.end()) {
        const auto writer = lookup.first_output_producers.find(source);
        if (writer == lookup.first_output_producers.end()) continue;  // an initializer
        producer = lookup.FindNodeIndex(writer->second);
        if (producer < 0) continue;  // a Constant node
      }
      onnx_node* producer_record = producer >= 0 ? &work[producer] : nullptr;
      // A list is full when its counter equals the capacity of its fixed array.
      const auto full = [](std::int32_t number, const auto& field) {
        return number == std::ssize(field);
      };
      // Every bound is checked before anything is written, so a record never overruns its arrays
      // and a refusal leaves no half-made link.
      if (full(record.sources_number, record.sources) ||
          (producer_record == nullptr &&
           full(record.network_inputs_number, record.network_inputs)) ||
          (producer_record != nullptr && full(record.inputs_number, record.inputs))) {
        message.Replace(kTooManyLinks);
        message.NameRefusedNode(lookup.OriginOfWorkRecord(static_cast<std::int32_t>(p)));
        message.ExplainRefusal(
            TooManyOperandsRule(std::to_string(std::size(record.sources) + 1) + " or more",
                                std::size(record.sources), false));
        return READER_INVALID_ARGUMENT;
      }
      if (producer_record != nullptr &&
          full(producer_record->outputs_number, producer_record->outputs)) {
        message.Replace(kTooManyLinks);
        message.NameRefusedNode(lookup.OriginOfWorkRecord(producer));
        message.ExplainRefusal(
            TooManyReadersRule(std::to_string(std::size(producer_record->outputs) + 1) + " or more",
                               std::size(producer_record->outputs), false));
        return READER_INVALID_ARGUMENT;
      }
      // sources keeps the operand kinds in operand order, 0 for a network input and 1 for a
      // record; the k-th 1 pairs with inputs[k] and the k-th 0 with network_inputs[k].
      if (producer_record == nullptr) {
        // Ordinals follow the graph's input order, as network_info does.
        record.network_inputs[record.network_inputs_number++] =
            static_cast<std::int32_t>(network_input - shapes.network_input_names.begin());
        record.sources[record.sources_number++] = 0;
      } else {
        record.inputs[record.inputs_number++] = producer;
        record.sources[record.sources_number++] = 1;
        // The back link lists a consumer once per operand, so a record that reads the same
        // producer twice appears twice in its outputs.
        producer_record->outputs[producer_record->outputs_number++] = static_cast<std::int32_t>(p);
      }
    }
  }
  return READER_OK;
}
