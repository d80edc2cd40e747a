#pragma once

// Exported interface of the compiler library: compiles an ONNX model, or a
// DarkNet configuration with its weights, into a model image for one board
// family. Calls must not overlap: the last-error text is process-wide.

#include <cstdint>

#ifndef KOVA_API
#define KOVA_API extern "C" __attribute__((visibility("default")))
#endif

// The board family a compiled model or an input tensor is made for.
enum KOVA_TARGET_BOARD_TYPE : std::uint32_t {
  KOVA_TARGET_BOARD_TYPE_QB3340 = 0,
  KOVA_TARGET_BOARD_TYPE_QB5590 = 1,
};

enum tagKOVA_COMPILER_RESULT {
  KOVA_COMPILER_RESULT_OK = 0,
  KOVA_COMPILER_RESULT_MEMORY_ALLOCATION_ERROR = 1,
  KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR = 2,
  KOVA_COMPILER_RESULT_INVALID_PARAMETER = 3,
  KOVA_COMPILER_RESULT_INVALID_MODEL = 4,
  KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION = 5,
};

// Compiles a DarkNet configuration text with its weights. On success *dst
// receives the model (32-bit words, owned by the library until
// KOVA_COMPILER_FreeModel) and *dst_size its length in words.
KOVA_API int KOVA_COMPILER_CompileDarkNet(int use_multi_unit, int board_type, const void* cfg,
                                          std::uint32_t cfg_size, const void* weights,
                                          std::uint32_t weights_size, std::uint32_t** dst,
                                          std::uint32_t* dst_size);

// Compiles an ONNX model held in memory.
KOVA_API int KOVA_COMPILER_CompileONNX(int use_multi_unit, int board_type, const void* model,
                                       std::uint32_t size, std::uint32_t** dst,
                                       std::uint32_t* dst_size);

// Frees a model returned by either compile function. Always 0.
KOVA_API int KOVA_COMPILER_FreeModel(int board_type, void* model);

// The text of the last failed compile call, or "" (never null).
KOVA_API const char* KOVA_COMPILER_GetLastError();
