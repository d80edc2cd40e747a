/*
 * Reads an ONNX file whole and compiles it through the library's exported call, returning the
 * result code with either a copy of the image words or the library's last error text.
 */
#include "compile_file.h"

#include <fstream>
#include <iterator>

#include "kova_compiler.h"

namespace kova::backends_test {

Compiled CompileOnnxFile(const std::filesystem::path& path, int board_type, bool multi_unit) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  std::uint32_t* model = nullptr;
  std::uint32_t size = 0;
  Compiled compiled;
  compiled.code =
      KOVA_COMPILER_CompileONNX(multi_unit ? 1 : 0, board_type, bytes.data(),
                                static_cast<std::uint32_t>(bytes.size()), &model, &size);
  if (compiled.code == KOVA_COMPILER_RESULT_OK) {
    compiled.words.assign(model, model + size);
  } else {
    // The text is read before FreeModel below, because freeing with the QB5590 board type empties
    // that family's published text.
    compiled.error = KOVA_COMPILER_GetLastError();
  }
  // Runs on both paths; on failure `model` is still null, and FreeModel returns 0 for a null
  // pointer.
  KOVA_COMPILER_FreeModel(board_type, model);
  return compiled;
}

}  // namespace kova::backends_test
