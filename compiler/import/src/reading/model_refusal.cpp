/*
 * Builds model_refusal values that name the node at fault. NodeLabel and RuleInWords shape the
 * text. NamedNodeRefusal searches the main graph by name and op_type, and NodeRefusal searches it
 * by object address. Each attaches an origin only when a single main-graph node matches; otherwise
 * the refusal carries its text alone.
 */
#include "reading/model_refusal.h"

#include "refusal_tail.h"

std::string NodeLabel(const onnx::NodeProto& node) {
  if (!node.name().empty()) return "Node '" + node.name() + "' (" + node.op_type() + ")";
  if (node.output_size() > 0) return node.op_type() + " node writing '" + node.output(0) + "'";
  return node.op_type() + " node";
}

std::string RuleInWords(std::string_view sentence) {
  // Only one final stop is dropped, so "x.." becomes "x.".
  if (sentence.ends_with('.')) sentence.remove_suffix(1);
  return std::string(sentence);
}

model_refusal NamedNodeRefusal(const onnx::GraphProto& main_graph, std::string_view name,
                               std::string_view op_type, const std::string& text,
                               std::string_view words) {
  // found stays -1 until the first match, so a missing node and a repeated one both fall back to
  // the bare text.
  int found = -1;
  for (int i = 0; i < main_graph.node_size(); ++i) {
    if (main_graph.node(i).name() != name || main_graph.node(i).op_type() != op_type) continue;
    // Two alike: onnx's text is all that tells them apart.
    if (found >= 0) return model_refusal(text);
    found = i;
  }
  if (found < 0) return model_refusal(text);
  return {text, OnnxNodeOrigin(name, op_type, found), RuleInWords(words)};
}

model_refusal NodeRefusal(const onnx::GraphProto& main_graph, const onnx::NodeProto& node,
                          const std::string& rule) {
  // Matching is by address, so a node of a nested graph or a function, or a copy of a main-graph
  // node, falls through to the text-only refusal.
  for (int i = 0; i < main_graph.node_size(); ++i) {
    if (&main_graph.node(i) == &node)
      return {NodeLabel(node) + ": " + rule + ".", OnnxNodeOrigin(node.name(), node.op_type(), i),
              rule};
  }
  return model_refusal(NodeLabel(node) + ": " + rule + ".");
}
