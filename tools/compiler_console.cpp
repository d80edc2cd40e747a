// kova_compiler_console: compiles one ONNX model, or a DarkNet configuration
// with its weights, into a model file for a board family.

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_table.h"
#include "kova_compiler.h"
#include "run_console.h"
#include "whole_file.h"

namespace {

// Besides being the help text, this string is handed to each key lookup and thrown by
// parseCompilerArguments, so any bad or missing argument reports the full usage.
const std::string kUsage =
    "Usage: kova_qb5590_compiler_console BOARD_TYPE NN_TYPE SRC_FILENAME DST_FILENAME "
    "USE_MULTI_UNIT [WEIGHTS_FILENAME]\n"
    "\tBOARD_TYPE       - input network model type: QB3340 or QB5590 only\n"
    "\tNN_TYPE          - input network model type: ONNX or DARKNET only\n"
    "\tSRC_FILENAME     - source neural network model file name\n"
    "\tDST_FILENAME     - destination neural network model file name\n"
    "\tUSE_MULTI_UNIT\t- use multi unit flag (0 - not use, 1 - use)\n"
    "\tWEIGHTS_FILENAME - DarkNet weights file name\n";

// These values only choose between the two compile calls in Compile; they are never passed to the
// library.
enum NetworkType { ONNX = 0, DARKNET = 1 };

// Filled by parseCompilerArguments; weights stays empty unless network_type is DARKNET.
struct CompilerArguments {
  int board_type = 0;
  int network_type = ONNX;
  std::string source;
  std::string destination;
  bool use_multi_unit = false;
  std::string weights;
};

int compilerBoardTypeFromKey(const std::string& key) {
  static const std::map<std::string, int> table = {{"QB3340", KOVA_TARGET_BOARD_TYPE_QB3340},
                                                   {"QB5590", KOVA_TARGET_BOARD_TYPE_QB5590}};
  return kova::console::LookUpKey(table, key, kUsage);
}

int networkTypeFromKey(const std::string& key) {
  static const std::map<std::string, int> table = {{"ONNX", ONNX}, {"DARKNET", DARKNET}};
  return kova::console::LookUpKey(table, key, kUsage);
}

// Only the exact keys "0" and "1" are in the table.
bool multiUnitFromKey(const std::string& key) {
  static const std::map<std::string, bool> table = {{"0", false}, {"1", true}};
  return kova::console::LookUpKey(table, key, kUsage);
}

// Positions are fixed and exclude the program name: board, network, source, destination,
// multi-unit flag, then weights for DarkNet. For example, "QB5590 ONNX a.onnx a.bin 1" parses and
// a sixth argument is ignored, while "QB5590 DARKNET a.cfg a.bin 0" throws the usage for lack of a
// weights file.
CompilerArguments parseCompilerArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() < 5) throw std::runtime_error(kUsage);
  CompilerArguments parsed;
  parsed.board_type = compilerBoardTypeFromKey(arguments[0]);
  parsed.network_type = networkTypeFromKey(arguments[1]);
  parsed.source = arguments[2];
  parsed.destination = arguments[3];
  parsed.use_multi_unit = multiUnitFromKey(arguments[4]);
  if (parsed.network_type == DARKNET) {
    if (arguments.size() < 6) throw std::runtime_error(kUsage);
    parsed.weights = arguments[5];
  }
  return parsed;
}

// Gives the compiled model back to the library however the run ends.
struct ModelRelease {
  // Kept because the library frees a model by the same board type it was compiled for.
  int board_type;
  void operator()(std::uint32_t* model) const { KOVA_COMPILER_FreeModel(board_type, model); }
};
using CompiledModel = std::unique_ptr<std::uint32_t, ModelRelease>;

// The model's length in 32-bit words comes back through words. The compiled buffer is owned by the
// returned pointer, whose deleter releases it through the library.
CompiledModel Compile(const CompilerArguments& arguments, std::uint32_t& words) {
  const std::vector<char> model = kova::console::readWholeFile(arguments.source);
  std::uint32_t* compiled = nullptr;
  int result = 0;
  if (arguments.network_type == ONNX) {
    result = KOVA_COMPILER_CompileONNX(arguments.use_multi_unit ? 1 : 0, arguments.board_type,
                                       model.data(), static_cast<std::uint32_t>(model.size()),
                                       &compiled, &words);
  } else {
    const std::vector<char> weights = kova::console::readWholeFile(arguments.weights);
    result = KOVA_COMPILER_CompileDarkNet(
        arguments.use_multi_unit ? 1 : 0, arguments.board_type, model.data(),
        static_cast<std::uint32_t>(model.size()), weights.data(),
        static_cast<std::uint32_t>(weights.size()), &compiled, &words);
  }
  // On failure, the library's last error becomes the exception message, and no CompiledModel is
  // created.
  if (result != KOVA_COMPILER_RESULT_OK) throw std::runtime_error(KOVA_COMPILER_GetLastError());
  return CompiledModel(compiled, ModelRelease{arguments.board_type});
}

void CompileModelFile(const std::vector<std::string>& command_line) {
  const CompilerArguments arguments = parseCompilerArguments(command_line);
  std::uint32_t words = 0;
  const CompiledModel model = Compile(arguments, words);
  // The byte count is words times four, widened to size_t before multiplying; 1000 words are
  // written as 4000 bytes.
  kova::console::WriteWholeFile(
      arguments.destination, model.get(), std::size_t{words} * sizeof(std::uint32_t),
      {"Fail to create destination model file", "Fail to write destination model file"});
  std::cout << "Successful compilation!" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // RunConsole runs the body; the first element of argv, the program name, was dropped when
  // building arguments.
  return kova::console::RunConsole([&] { CompileModelFile(arguments); });
}
