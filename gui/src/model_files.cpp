/*
 * Turns a model file into the words the runtime loads. Network files are compiled by the compiler
 * library for the target of the board family, and other files are read as already compiled words.
 * loadModel picks the route from the suffix. readFileBytes is the shared reader: it opens only
 * regular files and throws on failure. takeCompiledModel copies the compiler's buffer and hands it
 * back to the compiler.
 */
#include "model_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "input_format.h"
#include "kova_compiler.h"
#include "result_names.h"

namespace kova::gui {
namespace {

// Takes the text after the last dot, so "net.onnx" gives "onnx"; with no dot the suffix is empty,
// and loadModel reads the file as compiled words.
std::string suffixOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The compiler takes sizes as 32-bit byte counts.
std::uint32_t byteCount(const std::vector<char>& bytes, const std::string& path) {
  // Files of up to 4294967295 bytes pass.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::runtime_error("Input file is too large: " + path);
  return static_cast<std::uint32_t>(bytes.size());
}

// Copies the compiler's model and hands it back to the compiler, also when
// the copy fails.
std::vector<std::uint32_t> takeCompiledModel(int target, std::uint32_t* model,
                                             std::uint32_t words) {
  const auto freeModel = [target](std::uint32_t* words) { KOVA_COMPILER_FreeModel(target, words); };
  // The deleter runs when this function returns, also if building the vector throws.
  const std::unique_ptr<std::uint32_t, decltype(freeModel)> owned(model, freeModel);
  return std::vector<std::uint32_t>(model, model + words);
}

}  // namespace

std::vector<char> readFileBytes(const std::string& path) {
  std::error_code error;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
  if (!file.is_open()) throw std::runtime_error("Unable to open input file: " + path);
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::uint32_t> readFileWords(const std::string& path) {
  const std::vector<char> bytes = readFileBytes(path);
  // Integer division drops the tail, so a 10-byte file gives 2 words.
  std::vector<std::uint32_t> words(bytes.size() / sizeof(std::uint32_t));
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * sizeof(std::uint32_t));
  return words;
}

int compileTargetOf(std::uint32_t boardType) {
  // Planar board families compile for one target; every other type, the simulator included,
  // compiles for the other.
  return isPlanarFamily(boardType) ? KOVA_TARGET_BOARD_TYPE_QB3340 : KOVA_TARGET_BOARD_TYPE_QB5590;
}

std::vector<std::uint32_t> loadModel(const std::string& path, std::uint32_t boardType) {
  const std::string suffix = suffixOf(path);
  const int target = compileTargetOf(boardType);
  const std::string step = std::string("Compiling ") + path + " for the " +
                           (target == KOVA_TARGET_BOARD_TYPE_QB3340 ? "QB3340" : "QB5590") +
                           " board family";
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  if (suffix == "pb" || suffix == "onnx") {
    const std::vector<char> onnx = readFileBytes(path);
    checkCompilerResult(
        KOVA_COMPILER_CompileONNX(1, target, onnx.data(), byteCount(onnx, path), &model, &words),
        step);
    return takeCompiledModel(target, model, words);
  }
  if (suffix == "cfg") {
    const std::vector<char> cfg = readFileBytes(path);
    // Drops the "cfg" suffix and appends "weights", so "net.cfg" needs "net.weights" beside it.
    const std::string weightsPath = path.substr(0, path.size() - 3) + "weights";
    const std::vector<char> weights = readFileBytes(weightsPath);
    checkCompilerResult(
        KOVA_COMPILER_CompileDarkNet(1, target, cfg.data(), byteCount(cfg, path), weights.data(),
                                     byteCount(weights, weightsPath), &model, &words),
        step);
    return takeCompiledModel(target, model, words);
  }
  // Any other suffix, or none, is read as compiled words without compiling.
  return readFileWords(path);
}

}  // namespace kova::gui
