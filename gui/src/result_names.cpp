/*
 * Turns runtime and compiler result codes into their names and throws std::runtime_error for any
 * nonzero code. The overloads with a failed step also add the step and the advice from
 * result_advice.cpp. Compiler errors also carry the compiler's last error text.
 */
#include "result_names.h"

#include <array>
#include <stdexcept>

#include "kova_compiler.h"
#include "result_advice.h"

namespace kova::gui {
namespace {

// The position in the array is the runtime result code, so the order must follow the runtime's
// numbering; result_advice.cpp keeps a table in the same order.
constexpr std::array<const char*, 22> kRuntimeResultNames = {
    "KOVA_RESULT_OK",
    "KOVA_RESULT_INVALID_FUNC_PARAMETER",
    "KOVA_RESULT_NO_LOAD_LIBRARY",
    "KOVA_RESULT_NO_BOARD",
    "KOVA_RESULT_BOARD_RESET_ERROR",
    "KOVA_RESULT_INIT_CODE_LOADING_ERROR",
    "KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR",
    "KOVA_RESULT_FILE_LOADING_ERROR",
    "KOVA_RESULT_MEMORY_WRITE_ERROR",
    "KOVA_RESULT_MEMORY_READ_ERROR",
    "KOVA_RESULT_MEMORY_ALLOCATION_ERROR",
    "KOVA_RESULT_MODEL_LOADING_ERROR",
    "KOVA_RESULT_INVALID_MODEL",
    "KOVA_RESULT_BOARD_SYNC_ERROR",
    "KOVA_RESULT_BOARD_MEMORY_ALLOCATION_ERROR",
    "KOVA_RESULT_NN_CREATION_ERROR",
    "KOVA_RESULT_NN_LOADING_ERROR",
    "KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR",
    "KOVA_RESULT_MODEL_IS_TOO_BIG",
    "KOVA_RESULT_NOT_INITIALIZED",
    "KOVA_RESULT_INCOMPLETE",
    "KOVA_RESULT_UNKNOWN_ERROR",
};

constexpr std::array<const char*, 6> kCompilerResultNames = {
    "KOVA_COMPILER_RESULT_OK",
    "KOVA_COMPILER_RESULT_MEMORY_ALLOCATION_ERROR",
    "KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR",
    "KOVA_COMPILER_RESULT_INVALID_PARAMETER",
    "KOVA_COMPILER_RESULT_INVALID_MODEL",
    "KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION",
};

}  // namespace

std::string runtimeResultName(std::uint32_t result) {
  if (result < kRuntimeResultNames.size()) return kRuntimeResultNames[result];
  // An undefined code keeps its number; for example, 30 gives "KOVA_RESULT 30".
  return "KOVA_RESULT " + std::to_string(result);
}

std::string compilerResultName(int result) {
  if (result >= 0 && static_cast<std::size_t>(result) < kCompilerResultNames.size())
    return kCompilerResultNames[static_cast<std::size_t>(result)];
  return "KOVA_COMPILER_RESULT " + std::to_string(result);
}

void checkResult(std::uint32_t result) {
  // Zero is success; any other code becomes the exception's message.
  if (result != 0) throw std::runtime_error(runtimeResultName(result));
}

void checkResult(std::uint32_t result, const std::string& failedStep) {
  if (result != 0)
    throw std::runtime_error(
        failureText(runtimeResultName(result), failedStep, runtimeResultAdvice(result)));
}

// The compiler's own text of a failed compile.
static std::string compilerResultText(int result) {
  // A null pointer from the compiler is read as empty text, which leaves the name followed by ":
  // ".
  const char* lastError = KOVA_COMPILER_GetLastError();
  return compilerResultName(result) + ": " + (lastError ? lastError : "");
}

void checkCompilerResult(int result) {
  if (result != 0) throw std::runtime_error(compilerResultText(result));
}

void checkCompilerResult(int result, const std::string& failedStep) {
  if (result != 0)
    throw std::runtime_error(
        failureText(compilerResultText(result), failedStep, compilerResultAdvice(result)));
}

}  // namespace kova::gui
