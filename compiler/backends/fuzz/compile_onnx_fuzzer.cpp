// libFuzzer target: any bytes as an ONNX model through the exported compile
// call, for both board families, single-unit and multi-unit. A model that
// cannot be compiled must end in a result code and a text, never a crash
// or a sanitizer report.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kova_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The size picks the target, so every input keeps all its bytes as the
  // model and seeds stay whole ONNX files.
  const int board_type = static_cast<int>(size % 2);
  const int use_multi_unit = static_cast<int>(size / 2 % 2);
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  const int result = KOVA_COMPILER_CompileONNX(use_multi_unit, board_type, data,
                                               static_cast<std::uint32_t>(size), &model, &words);
  if (result == KOVA_COMPILER_RESULT_OK) KOVA_COMPILER_FreeModel(board_type, model);
  // The text of a failure must be readable to its end.
  static volatile std::size_t text_length;
  text_length = std::strlen(KOVA_COMPILER_GetLastError());
  return 0;
}
