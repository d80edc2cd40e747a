// The validated list: the records of layer kinds the compilers translate,
// linked past every dropped record and numbered by their new positions.

#include <algorithm>
#include <string>

#include "graph/operand_shape.h"
#include "passes/fuse_nodes.h"
#include "passes/graph_passes.h"
#include "reader_messages.h"

namespace {

constexpr std::size_t kLinkCapacity = std::size(onnx_node{}.inputs);

// A record's operands after rewiring, in operand order.
struct operand_list {
  std::vector<std::int32_t> inputs, network_inputs, sources;
  bool Fits() const {
    return inputs.size() <= kLinkCapacity && network_inputs.size() <= kLinkCapacity &&
           sources.size() <= kLinkCapacity;
  }
};

template <std::size_t N>
void Store(std::int32_t (&field)[N], std::int32_t& number,
           const std::vector<std::int32_t>& values) {
  std::copy(values.begin(), values.end(), field);
  number = static_cast<std::int32_t>(values.size());
}

void SetInputShape(onnx_node& record, const operand_shape& shape) {
  record.input_width = shape.width;
  record.input_height = shape.height;
  record.input_channels = shape.channels;
}

void SetOutputShape(onnx_node& record, const operand_shape& shape) {
  record.output_width = shape.width;
  record.output_height = shape.height;
  record.output_channels = shape.channels;
}

// Why an activation found no layer to fold into, in words.
std::string UnfoldedActivationRule(std::int32_t j, const std::vector<onnx_node>& work,
                                   const graph_lookup& graph) {
  constexpr char kTakers[] =
      "an activation folds into the layer before it: Conv, ConvTranspose, Gemm, MatMul, Add, "
      "Sub, Mul, Div, MaxPool, AveragePool or BatchNormalization";
  const onnx_node& record = work[static_cast<std::size_t>(j)];
  if (record.inputs_number == 0) return std::string(kTakers) + "; this one reads the network input";
  const std::int32_t p = record.inputs[0];
  // A graph output is delivered as the graph declares it, without the
  // activation.
  if (work[static_cast<std::size_t>(p)].is_graph_output != 0)
    return std::string(kTakers) +
           " unless that layer's result is a graph output; this one reads graph output '" +
           graph.GraphNodeOf(j).input(0) + "', which is delivered without the activation";
  const onnx::NodeProto& producer = graph.GraphNodeOf(p);
  const std::string named = "'" + producer.name() + "' (" + producer.op_type() + ")";
  if (producer.op_type() == "Relu" || producer.op_type() == "LeakyRelu" ||
      producer.op_type() == "PRelu")
    return std::string(kTakers) + "; this one follows another activation, " + named;
  if (work[static_cast<std::size_t>(p)].outputs_number != 1)
    return std::string(kTakers) + " when it is that layer's only reader; " + named + " has " +
           std::to_string(work[static_cast<std::size_t>(p)].outputs_number) + " readers";
  return std::string(kTakers) + "; this one follows " + named + ", which carries none";
}

// The first output after the node's first that the graph declares, "" when
// none (an LSTM delivers its three).
std::string DeclaredFurtherOutput(const onnx::NodeProto& node, const graph_lookup& graph) {
  if (node.op_type() == "LSTM") return "";
  for (int k = 1; k < node.output_size(); ++k) {
    for (const onnx::ValueInfoProto& output : graph.graph().output()) {
      if (!node.output(k).empty() && output.name() == node.output(k)) return node.output(k);
    }
  }
  return "";
}

}  // namespace

std::int32_t ValidateNodes(record_lists& lists, const graph_lookup& graph,
                           const network_info& network, reader_message& message) {
  const std::size_t count = lists.work_nodes.size();
  // An activation lives on only folded into a layer before it; one that no
  // kept layer takes would vanish from the network unseen.
  std::vector<bool> folded(count, false);
  for (std::size_t j = 0; j < count; ++j) {
    if (!lists.keep_flags[j]) continue;
    for (const fold& f : MatchFolds(static_cast<std::int32_t>(j), lists.work_nodes, graph)) {
      if (f.kind == fold_kind::activation || f.kind == fold_kind::relu_only)
        folded[f.work_index] = true;
    }
  }
  for (std::size_t j = 0; j < count; ++j) {
    const onnx_node& record = lists.work_nodes[j];
    // Records left out (absorbed, or reaching no declared output) compute
    // nothing that could vanish.
    if (record.keep == 0) continue;
    const onnx::NodeProto& node = graph.GraphNodeOf(static_cast<std::int32_t>(j));
    const std::string& op = node.op_type();
    // A layer delivers its first output (an LSTM all three): one whose
    // further output the graph declares would return fewer results. (A
    // dropped record's refusal stays the one it has further on.)
    const auto work_index = static_cast<std::int32_t>(j);
    const std::string further = lists.keep_flags[j] ? DeclaredFurtherOutput(node, graph) : "";
    if (!further.empty()) {
      message.Append("ERROR: Unsupported model layer " + op + ".");
      message.NameRefusedNode(graph.OriginOfWorkRecord(work_index));
      message.ExplainRefusal(
          "a layer delivers its first output only (an LSTM its three), and the "
          "graph declares its output '" +
          further + "' too, which no layer computes");
      return READER_MODEL_ERROR;
    }
    // The host applies the network's final softmax to what it fetches; one
    // that further layers read would vanish from between them.
    const bool softmax = op == "Softmax" || op == "LogSoftmax";
    const bool inner_softmax = softmax && record.outputs_number > 0;
    if (softmax && record.outputs_number == 0) {
      message.Append("Warning: " + op + " (" + graph.OriginOfWorkRecord(work_index) +
                     ") ends the network and is left to the host: the results are its input.");
    }
    if ((record.type == RELU && !folded[j]) || inner_softmax) {
      message.NameRefusedNode(graph.OriginOfWorkRecord(work_index));
      message.ExplainRefusal(
          inner_softmax ? "only the network's last " + op + " is left to the host; " +
                              std::to_string(record.outputs_number) + " layers read this one"
                        : UnfoldedActivationRule(work_index, lists.work_nodes, graph));
      message.Append("ERROR: Unsupported model layer " + op + ".");
      return READER_MODEL_ERROR;
    }
  }

  // Links are rewritten in the validated copies; every lookup reads the
  // unchanged work list.
  lists.validated_nodes.reserve(static_cast<std::size_t>(
      std::ranges::count_if(lists.keep_flags, [](std::int32_t kept) { return kept != 0; })));
  for (std::size_t j = 0; j < count; ++j) {
    if (!lists.keep_flags[j]) continue;
    const onnx_node& original = lists.work_nodes[j];
    onnx_node& record = lists.validated_nodes.emplace_back(original);
    operand_list operands;
    std::int32_t next_network_input = 0, next_input = 0;
    for (std::int32_t s = 0; s < original.sources_number; ++s) {
      if (original.sources[s] == 0) {
        operands.network_inputs.push_back(original.network_inputs[next_network_input++]);
        operands.sources.push_back(0);
        continue;
      }
      // Follow the first operand of dropped records up to a kept one. A
      // dropped record that reads network inputs hands on its own operands
      // in this operand's place.
      std::int32_t v = original.inputs[next_input++];
      while (!lists.keep_flags[v] && lists.work_nodes[v].inputs_number > 0)
        v = lists.work_nodes[v].inputs[0];
      const onnx_node& reached = lists.work_nodes[v];
      if (lists.keep_flags[v]) {
        operands.inputs.push_back(v);
        operands.sources.push_back(1);
      } else if (reached.network_inputs_number > 0) {
        for (std::int32_t n = 0; n < reached.network_inputs_number; ++n) {
          operands.network_inputs.push_back(reached.network_inputs[n]);
          operands.sources.push_back(0);
        }
        record.input_width = reached.input_width;
        record.input_height = reached.input_height;
        record.input_channels = reached.input_channels;
      }
    }
    if (!operands.Fits()) {
      lists.validated_nodes.clear();
      message.Replace(kTooManyLinks);
      message.NameRefusedNode(graph.OriginOfWorkRecord(static_cast<std::int32_t>(j)));
      message.ExplainRefusal(
          TooManyOperandsRule(std::to_string(operands.sources.size()), kLinkCapacity, true));
      return READER_INVALID_ARGUMENT;
    }
    Store(record.inputs, record.inputs_number, operands.inputs);
    Store(record.network_inputs, record.network_inputs_number, operands.network_inputs);
    Store(record.sources, record.sources_number, operands.sources);

    // Readers are linked past a dropped record to its first operand: each
    // reader of a dropped record this one reaches that way reads this one.
    std::vector<std::int32_t> outputs;
    struct Link {
      std::int32_t reader, from;
    };
    std::vector<Link> pending;
    const auto push_readers = [&](std::int32_t from) {
      const onnx_node& writer = lists.work_nodes[from];
      for (std::int32_t o = writer.outputs_number; o-- > 0;) {
        pending.push_back({writer.outputs[o], from});
      }
    };
    push_readers(static_cast<std::int32_t>(j));
    while (!pending.empty()) {
      const Link link = pending.back();
      pending.pop_back();
      const onnx_node& reader = lists.work_nodes[link.reader];
      if (lists.keep_flags[link.reader]) {
        outputs.push_back(link.reader);
      } else if (reader.inputs_number > 0 && reader.inputs[0] == link.from) {
        push_readers(link.reader);
      }
    }
    if (outputs.size() > kLinkCapacity) {
      lists.validated_nodes.clear();
      message.Replace(kTooManyLinks);
      message.NameRefusedNode(graph.OriginOfWorkRecord(static_cast<std::int32_t>(j)));
      message.ExplainRefusal(
          TooManyReadersRule(std::to_string(outputs.size()), kLinkCapacity, true));
      return READER_INVALID_ARGUMENT;
    }
    Store(record.outputs, record.outputs_number, outputs);
  }

  std::vector<std::int32_t> validated_position(count, -1);
  for (std::size_t j = 0; j < count; ++j) {
    if (!lists.keep_flags[j]) continue;
    const auto position = static_cast<std::int32_t>(lists.validated_to_work.size());
    validated_position[j] = position;
    lists.validated_to_work.push_back(static_cast<std::int32_t>(j));
    lists.validated_nodes[position].index = position;
    if (lists.validated_nodes[position].type == CONV_TRANSPOSE) lists.conv_transpose_present = true;
  }
  for (std::size_t v = 0; v < lists.validated_nodes.size(); ++v) {
    onnx_node& record = lists.validated_nodes[v];
    for (std::int32_t i = 0; i < record.inputs_number; ++i)
      record.inputs[i] = validated_position[record.inputs[i]];
    for (std::int32_t o = 0; o < record.outputs_number; ++o)
      record.outputs[o] = validated_position[record.outputs[o]];
    // Sources: a network input as the complement of its ordinal, a record
    // as its position.
    std::int32_t next_network_input = 0, next_input = 0;
    for (std::int32_t s = 0; s < record.sources_number; ++s) {
      record.sources[s] = record.sources[s] == 0 ? ~record.network_inputs[next_network_input++]
                                                 : record.inputs[next_input++];
    }
    if (record.type == DENSE) record.sources_number = std::min(record.sources_number, 1);
    if (record.sources_number == 0) continue;
    // A dense layer reads its operand as it lies, and the layers that keep
    // their operand's shape lie as it does, whatever their ONNX shapes say:
    // a dense layer's vector stays one pixel of channels, and a map stays a
    // map where a Flatten before them folded into another reader.
    const auto operand = SourceShape(record.sources[0], lists.validated_nodes, network);
    if (!operand) continue;
    if (record.type == DENSE) SetInputShape(record, *operand);
    if (LiesAsItsOperand(record.type)) {
      SetInputShape(record, *operand);
      SetOutputShape(record, *operand);
    }
  }
  return READER_OK;
}
