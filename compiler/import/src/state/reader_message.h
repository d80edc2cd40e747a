#pragma once

// The text a load reports through GetErrorText: warnings and refusals are
// appended in the order the steps meet them; a few refusals replace what
// came before.
//
// A refusal also says which node it concerns and which rule the node breaks
// (refusal_tail.h): the step that refuses names them, and once the load has
// failed they follow the whole text, so that the text itself reads as it
// always did.

#include <string>
#include <string_view>

#include "refusal_tail.h"

struct reader_message {
  std::string text;
  std::string refused_origin;
  std::string refused_rule;
  // The node and rule EndRefusal appended, without the parentheses, for
  // callers that report a failed load in words of their own.
  std::string refusal_tail;

  void Append(std::string_view more) { text += more; }
  void Replace(std::string_view refusal) { text = refusal; }

  // The first refusal of a load names its node and its rule; either may
  // come from the step that refuses or from the loop around it.
  void NameRefusedNode(std::string_view origin) {
    if (refused_origin.empty()) refused_origin = origin;
  }
  void ExplainRefusal(std::string_view rule) {
    if (refused_rule.empty()) refused_rule = rule;
  }
  // Ends a failed load: the node and the rule after everything else.
  void EndRefusal() {
    refusal_tail = refused_origin;
    if (!refused_origin.empty() && !refused_rule.empty()) refusal_tail += ": ";
    refusal_tail += refused_rule;
    AppendRefusalTail(text, refused_origin, refused_rule);
    refused_origin.clear();
    refused_rule.clear();
  }
  void ForgetRefusal() {
    refused_origin.clear();
    refused_rule.clear();
    refusal_tail.clear();
  }
};
