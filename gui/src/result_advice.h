#pragma once

#include <cstdint>
#include <string>

namespace kova::gui {

// What a person can do after a runtime call failed with this result; empty
// for 0 and for codes the runtime does not define.
std::string runtimeResultAdvice(std::uint32_t result);

// What a person can do after a compile failed with this result; empty for 0
// and for codes the compiler does not define.
std::string compilerResultAdvice(int result);

// The text of a failed step's error: the result's own text on the first
// line, then the step that failed and the advice, so the code stays for
// whoever searches for it and the rest says what to do.
std::string failureText(const std::string& resultText, const std::string& failedStep,
                        const std::string& advice);

}  // namespace kova::gui
