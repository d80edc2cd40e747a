#include "reading/model_refusal.h"

#include "refusal_tail.h"

std::string NodeLabel(const onnx::NodeProto& node) {
  if (!node.name().empty()) return "Node '" + node.name() + "' (" + node.op_type() + ")";
  if (node.output_size() > 0) return node.op_type() + " node writing '" + node.output(0) + "'";
  return node.op_type() + " node";
}

model_refusal NodeRefusal(const onnx::GraphProto& main_graph, const onnx::NodeProto& node,
                          const std::string& rule) {
  for (int i = 0; i < main_graph.node_size(); ++i) {
    if (&main_graph.node(i) == &node)
      return {NodeLabel(node) + ": " + rule + ".", OnnxNodeOrigin(node.name(), node.op_type(), i),
              rule};
  }
  return model_refusal(NodeLabel(node) + ": " + rule + ".");
}
