/*
 * Exports the compiler's C entry points. Each picks the QB3340 or QB5590 loader by board type and
 * runs that family's call. It then maps the family code to a library result, which also publishes
 * the family's error text on failure. GetLastError reads that text.
 */
#include "kova/export.h"
#include "kova_compiler.h"
#include "published_error.h"
#include "qb3340/loader.h"
#include "qb5590/loader.h"
#include "result_translation.h"

using kova::KOVA_QB3340_Loader;
using kova::KOVA_QB5590_Loader;

KOVA_API int KOVA_COMPILER_CompileDarkNet(int use_multi_unit, int board_type, const void* cfg,
                                          std::uint32_t cfg_size, const void* weights,
                                          std::uint32_t weights_size, std::uint32_t** dst,
                                          std::uint32_t* dst_size) {
  switch (board_type) {
    case KOVA_TARGET_BOARD_TYPE_QB3340:
      // The QB3340 loader takes no multi-unit flag, so use_multi_unit is ignored for this board
      // here and for ONNX.
      return kova::TranslateQB3340Result(
          KOVA_QB3340_Loader::CompileDarkNet(cfg, cfg_size, weights, weights_size, dst, dst_size));
    case KOVA_TARGET_BOARD_TYPE_QB5590:
      return kova::TranslateQB5590Result(KOVA_QB5590_Loader::CompileDarkNet(
          use_multi_unit != 0, cfg, cfg_size, weights, weights_size, dst, dst_size));
    // An unknown board returns at once without publishing any text, so GetLastError still shows
    // the previous failure.
    default: return KOVA_COMPILER_RESULT_INVALID_PARAMETER;
  }
}

KOVA_API int KOVA_COMPILER_CompileONNX(int use_multi_unit, int board_type, const void* model,
                                       std::uint32_t size, std::uint32_t** dst,
                                       std::uint32_t* dst_size) {
  switch (board_type) {
    case KOVA_TARGET_BOARD_TYPE_QB3340:
      // An ONNX model goes through the QB3340 loader's general Compile, with no second buffer
      // (null, size 0).
      return kova::TranslateQB3340Result(
          KOVA_QB3340_Loader::Compile(model, size, nullptr, 0, dst, dst_size));
    case KOVA_TARGET_BOARD_TYPE_QB5590:
      return kova::TranslateQB5590Result(
          KOVA_QB5590_Loader::CompileONNX(use_multi_unit != 0, model, size, dst, dst_size));
    default: return KOVA_COMPILER_RESULT_INVALID_PARAMETER;
  }
}

KOVA_API int KOVA_COMPILER_FreeModel(int board_type, void* model) {
  if (board_type == KOVA_TARGET_BOARD_TYPE_QB3340) {
    return kova::TranslateQB3340Result(KOVA_QB3340_Loader::FreeModel(model));
  }
  // Any board type other than QB3340, an unknown one included, is freed by the QB5590 loader.
  return kova::TranslateQB5590Result(KOVA_QB5590_Loader::FreeModel(model));
}

KOVA_API const char* KOVA_COMPILER_GetLastError() { return kova::PublishedError(); }
