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

// Nothing for 0; otherwise throws std::runtime_error with the code's name,
// ": " and the compiler's last error text.
void checkCompilerResult(int result);

}  // namespace kova::gui
