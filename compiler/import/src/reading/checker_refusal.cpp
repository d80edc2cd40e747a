/*
 * Splits the checker's text at its context mark: the part before it is the fault's words, the
 * node's name runs up to the last " OpType: ", and the operator follows it. Text lacking either
 * mark stays one plain refusal.
 */
#include "reading/checker_refusal.h"

#include <string_view>

model_refusal CheckerRefusal(const onnx::GraphProto& main_graph, const std::string& text) {
  constexpr std::string_view kContext = "\n\n==> Context: Bad node spec for node. Name: ",
                             kOperator = " OpType: ";
  const std::size_t context = text.find(kContext);
  if (context == std::string::npos) return model_refusal(text);
  const std::string_view named = std::string_view(text).substr(context + kContext.size());
  // rfind, so a name that itself contains " OpType: " still splits at the operator's own mark.
  const std::size_t op_mark = named.rfind(kOperator);
  if (op_mark == std::string_view::npos) return model_refusal(text);
  return NamedNodeRefusal(main_graph, named.substr(0, op_mark),
                          named.substr(op_mark + kOperator.size()), text,
                          std::string_view(text).substr(0, context));
}
