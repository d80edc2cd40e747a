#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kova {

// A failure of a compile call: a tagKOVA_COMPILER_RESULT code and its text.
class CompileFailure : public std::runtime_error {
 public:
  CompileFailure(int code, const std::string& text) : std::runtime_error(text), code(code) {}
  int code;
};

// Runs the body of one compile call so that no exception leaves the library:
// a CompileFailure gives its code, exhausted memory 1 "Not enough memory",
// anything else 4 with its own text. The text of a failure goes into the
// family's error text; a success leaves it alone.
int RunCompileCall(std::string& error_text, const std::function<void()>& body);

}  // namespace kova
