#pragma once

#include <cstdint>
#include <string>

namespace kova::gui {

// The name of a runtime result code ("KOVA_RESULT_NO_BOARD"), or
// "KOVA_RESULT <number>" for a code the runtime does not define.
std::string runtimeResultName(std::uint32_t result);

// The name of a compiler result code, or "KOVA_COMPILER_RESULT <number>".
std::string compilerResultName(int result);

// Nothing for 0; otherwise throws std::runtime_error with the code's name.
void checkResult(std::uint32_t result);

// As checkResult, and the error's further lines name the step that failed
// ("Opening the model m.onnx on board 0 (simulator)") and what a person can
// do about it.
void checkResult(std::uint32_t result, const std::string& failedStep);

// Nothing for 0; otherwise throws std::runtime_error with the code's name,
// ": " and the compiler's last error text.
void checkCompilerResult(int result);

// As checkCompilerResult, with the step that failed and what to do on the
// further lines.
void checkCompilerResult(int result, const std::string& failedStep);

}  // namespace kova::gui
