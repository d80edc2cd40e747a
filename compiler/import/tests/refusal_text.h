#pragma once

// A refusal as the reader and the back ends give it: the refusal's own text,
// unchanged, then at most the node and the rule it breaks in parentheses
// (refusal_tail.h), which tests of the texts alone leave aside.

#include <gtest/gtest.h>

#include <string>

// The refusal's own text: the message without its last parenthesised part
// when the message ends with one.
inline std::string WithoutRefusalTail(const std::string& message) {
  if (message.empty() || message.back() != ')') return message;
  int depth = 0;
  for (std::size_t i = message.size(); i-- > 0;) {
    depth += message[i] == ')' ? 1 : message[i] == '(' ? -1 : 0;
    if (depth == 0) return message.substr(0, i > 0 && message[i - 1] == ' ' ? i - 1 : i);
  }
  return message;
}

inline testing::AssertionResult IsRefusal(const std::string& message, const std::string& text) {
  if (message.substr(0, text.size()) != text)
    return testing::AssertionFailure()
           << "'" << message << "' does not start with '" << text << "'";
  std::string tail = message.substr(text.size());
  if (tail.empty()) return testing::AssertionSuccess();
  if (!text.empty() && text.back() != ' ') {
    if (tail.front() != ' ')
      return testing::AssertionFailure() << "no space before '" << tail << "'";
    tail.erase(0, 1);
  }
  if (tail.front() != '(' || tail.back() != ')')
    return testing::AssertionFailure() << "'" << tail << "' after '" << text << "' is no tail";
  return testing::AssertionSuccess();
}
