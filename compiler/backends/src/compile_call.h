#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kova {

// A failure of a compile call: a tagKOVA_COMPILER_RESULT code and its text,
// and for a refusal the rule the model breaks, in words and with the value
// that breaks it, which follows the text with the node's name
// (refusal_tail.h).
class CompileFailure : public std::runtime_error {
 public:
  CompileFailure(int code, const std::string& text, std::string rule = "")
      : std::runtime_error(text), code(code), rule(std::move(rule)) {}
  int code;
  std::string rule;
};

// Runs the body of one compile call so that no exception leaves the library:
// a CompileFailure gives its code, exhausted memory 1 "Not enough memory",
// anything else 4 with its own text. The text of a failure goes into the
// family's error text; a success leaves it alone.
int RunCompileCall(std::string& error_text, const std::function<void()>& body);

}  // namespace kova
