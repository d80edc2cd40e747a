/*
 * Walks a model depth first. WalkModel starts at the main graph, then at each node of every local
 * function. Graph visits a graph before its nodes, and Node visits a node before the graphs held
 * by its attributes, single and repeated alike.
 */
#include "reading/model_walk.h"

namespace {

struct walker {
  // Both members are references to the caller's functions, so a walker must not outlive the
  // WalkModel call that builds it.
  const std::function<void(const onnx::GraphProto&)>& visit_graph;
  const std::function<void(const onnx::NodeProto&)>& visit_node;

  void Node(const onnx::NodeProto& node) const {
    visit_node(node);
    // Protobuf's parse depth limit bounds the nesting, and so this recursion.
    for (const onnx::AttributeProto& attribute : node.attribute()) {
      if (attribute.has_g()) Graph(attribute.g());
      for (const onnx::GraphProto& graph : attribute.graphs()) Graph(graph);
    }
  }

  void Graph(const onnx::GraphProto& graph) const {
    visit_graph(graph);
    for (const onnx::NodeProto& node : graph.node()) Node(node);
  }
};

}  // namespace

void WalkModel(const onnx::ModelProto& model,
               const std::function<void(const onnx::GraphProto&)>& visit_graph,
               const std::function<void(const onnx::NodeProto&)>& visit_node) {
  const walker walk{visit_graph, visit_node};
  if (model.has_graph()) walk.Graph(model.graph());
  for (const onnx::FunctionProto& function : model.functions()) {
    for (const onnx::NodeProto& node : function.node()) walk.Node(node);
  }
}
