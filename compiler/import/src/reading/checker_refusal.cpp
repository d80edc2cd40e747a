#include "reading/checker_refusal.h"

#include <string_view>

#include "refusal_tail.h"

model_refusal CheckerRefusal(const onnx::GraphProto& main_graph, const std::string& text) {
  constexpr std::string_view kContext = "\n\n==> Context: Bad node spec for node. Name: ",
                             kOperator = " OpType: ";
  const std::size_t context = text.find(kContext);
  if (context == std::string::npos) return model_refusal(text);
  const std::string_view named = std::string_view(text).substr(context + kContext.size());
  const std::size_t op_mark = named.rfind(kOperator);
  if (op_mark == std::string_view::npos) return model_refusal(text);
  const std::string_view name = named.substr(0, op_mark);
  const std::string_view op_type = named.substr(op_mark + kOperator.size());
  int found = -1;
  for (int i = 0; i < main_graph.node_size(); ++i) {
    if (main_graph.node(i).name() != name || main_graph.node(i).op_type() != op_type) continue;
    // Two alike: the checker's text is all that tells them apart.
    if (found >= 0) return model_refusal(text);
    found = i;
  }
  if (found < 0) return model_refusal(text);
  std::string words = text.substr(0, context);
  if (!words.empty() && words.back() == '.') words.pop_back();
  return {text, OnnxNodeOrigin(name, op_type, found), words};
}
