// A model the reader refuses before translating it: malformed in a way
// onnx's checker lets through, or one that onnx's shape inference would
// crash on. LoadEx reports it as it reports the checker's own refusals.
#pragma once

#include <onnx/onnx_pb.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

class model_refusal : public std::runtime_error {
 public:
  // A refusal of a tensor or of the whole graph: the text says it all.
  using std::runtime_error::runtime_error;

  // A refusal whose tail says what the model breaks (rule) and, for a node
  // of the main graph, names the node (origin). A refusal that names its
  // node says everything in its tail; `text` says it in one sentence where
  // no tail is read.
  model_refusal(const std::string& text, std::string origin, std::string rule)
      : std::runtime_error(text), origin_(std::move(origin)), rule_(std::move(rule)) {}

  const std::string& origin() const { return origin_; }
  const std::string& rule() const { return rule_; }

 private:
  std::string origin_, rule_;
};

// "Node 'name' (Conv)", or "Conv node writing 'y'" for a node without a name.
std::string NodeLabel(const onnx::NodeProto& node);

// A sentence as a refusal's rule: without its final stop.
std::string RuleInWords(std::string_view sentence);

// A refusal in onnx's words `text` of the one node of `main_graph` that
// bears `name` and `op_type`, with `words` as the rule; `text` as onnx wrote it where no node or
// more than one does.
model_refusal NamedNodeRefusal(const onnx::GraphProto& main_graph, std::string_view name,
                               std::string_view op_type, const std::string& text,
                               std::string_view words);

// A refusal of `node` for breaking `rule`: named by its place when it is a
// node of `main_graph`, else (a node of a nested graph or of a function) by
// its label in the text.
model_refusal NodeRefusal(const onnx::GraphProto& main_graph, const onnx::NodeProto& node,
                          const std::string& rule);
