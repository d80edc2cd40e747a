#pragma once

// What follows a refusal's own text so that a person can act on it: the node
// it refuses, as the source model names it, and the rule the node breaks, in
// words, with the value that breaks it:
//
//   Wrong Width in Convolution Block Number=0 (node 'conv1', Conv, index 0:
//   ...)
//
// The text before it stays as it is: callers and the GUI match it.

#include <cstdint>
#include <string>
#include <string_view>

// An ONNX node: its name, its operator and its position among the graph's
// nodes.
inline std::string OnnxNodeOrigin(std::string_view name, std::string_view op, std::int64_t index) {
  return "node '" + std::string(name) + "', " + std::string(op) + ", index " +
         std::to_string(index);
}

// A DarkNet layer: its section header as written and the line it stands on.
inline std::string DarkNetSectionOrigin(std::string_view header, std::int64_t line) {
  return "section " + std::string(header) + " at line " + std::to_string(line);
}

// "[2, 2]": a list of values as rules quote them.
template <class Values>
std::string ValueListText(const Values& values) {
  std::string text = "[";
  for (const auto& value : values) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(value);
  }
  return text + "]";
}

// The rule when the reader kept no layer at all.
inline constexpr char kNoLayerLeftRule[] =
    "no layer is left: the reader drops every node of this model (Identity, Dropout, Cast, "
    "Shape arithmetic and the like)";

// Appends " (origin: rule)", or only the part that is known; nothing when
// neither is.
inline void AppendRefusalTail(std::string& text, std::string_view origin, std::string_view rule) {
  if (origin.empty() && rule.empty()) return;
  if (!text.empty() && text.back() != ' ') text += ' ';
  text += '(';
  text += origin;
  if (!origin.empty() && !rule.empty()) text += ": ";
  text += rule;
  text += ')';
}
