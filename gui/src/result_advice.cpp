/*
 * Maps runtime and compiler result codes to advice a person can act on, and joins a result's text,
 * the failed step and that advice into one error text. result_names.cpp calls these when building
 * its exceptions.
 */
#include "result_advice.h"

#include <array>

namespace kova::gui {
namespace {

// Shared advice for board-side failures; some entries add it after a sentence of their own.
const std::string kCheckBoard =
    "Check that the board is powered and connected, then open the board and the description again.";

// Built on first use.
const std::array<std::string, 22>& runtimeAdvice() {
  // Indexed by runtime result code, in the same order as kRuntimeResultNames in result_names.cpp.
  // Entry 0, the success code, is empty, and the last entry serves the unknown-error code.
  static const std::array<std::string, 22> advice = {
      "",
      "The runtime refused the call's arguments: the model may use a unit or a size this board does "
      "not have. Compile the model for this board, or choose another board with Open Board.",
      "The board's access library could not be loaded: install the board's driver, or choose the "
      "simulator with Open Board.",
      "No board of this type and number was found: check that it is connected, then choose it again "
      "with Open Board.",
      kCheckBoard,
      kCheckBoard,
      kCheckBoard,
      "A board program could not be loaded onto the board. " + kCheckBoard,
      kCheckBoard,
      kCheckBoard,
      "The computer ran out of memory: close other programs, or use a smaller model.",
      "The model could not be loaded: open its .onnx or .cfg source, which is compiled for the "
      "chosen board, or compile it again for this board.",
      "The model is damaged or was compiled for another board family: open its .onnx or .cfg "
      "source, which is compiled for the chosen board, or compile it again for this board.",
      "The board did not answer in time. " + kCheckBoard,
      "The model does not fit the board's memory: use a smaller model or a smaller input.",
      "The board could not set up the network: open the description again; if that fails too, "
      "compile the model again for this board.",
      "The board could not load the network: open the description again; if that fails too, "
      "compile the model again for this board.",
      "The board could not report the network's inputs and outputs: open the description again.",
      "The model is larger than the board's model memory: use a smaller model or a smaller input.",
      "The board is not open: open the description again.",
      "The board had not finished: run the picture again.",
      "Open the board and the description again.",
  };
  return advice;
}

// Indexed by compiler result code, in the order of kCompilerResultNames; entry 0, the success
// code, is empty.
constexpr std::array<const char*, 6> kCompilerAdvice = {
    "",
    "The computer ran out of memory: close other programs, or use a smaller model.",
    "The file could not be read as a model: check that the description names the right file "
    "and that it is complete.",
    "The compiler refused its arguments: check the model file and the chosen board.",
    "The model is not valid: export it again, and check it with onnx's checker.",
    "The model uses a layer or an attribute this kit cannot compile: change the network, or "
    "export it without that layer.",
};

}  // namespace

std::string runtimeResultAdvice(std::uint32_t result) {
  // Codes past the table, 22 or more, get empty advice, so failureText adds nothing after the
  // step.
  return result < runtimeAdvice().size() ? runtimeAdvice()[result] : "";
}

std::string compilerResultAdvice(int result) {
  // Negative codes are rejected before the cast to size_t.
  if (result < 0 || static_cast<std::size_t>(result) >= kCompilerAdvice.size()) return "";
  return kCompilerAdvice[static_cast<std::size_t>(result)];
}

std::string failureText(const std::string& resultText, const std::string& failedStep,
                        const std::string& advice) {
  // Example: ("KOVA_RESULT_NO_BOARD", "Opening board 1", advice) gives the name, a line break,
  // then "Opening board 1 failed." followed by the advice after a space. Empty advice leaves that
  // sentence on its own.
  std::string text = resultText + "\n" + failedStep + " failed.";
  if (!advice.empty()) text += " " + advice;
  return text;
}

}  // namespace kova::gui
