#pragma once

// The simulator as the runtime instance reaches it: flat functions on a
// 32-bit id, each answering a KOVA_SIMULATOR_RESULT. Destroy and Release
// ignore unknown ids. No exception leaves any of them.
//
// The shared types below are the runtime's (its public header and result
// codes); they are repeated here only until the runtime library is on the
// same branch, and then this header includes the runtime's instead.

#include <cstddef>
#include <cstdint>

typedef struct tagKOVA_TENSOR_SHAPE {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t depth;
} KOVA_TENSOR_SHAPE;

typedef struct tagKOVA_MODEL_INFO {
  std::uint32_t is_multi_unit;
  std::uint32_t input_count;
  KOVA_TENSOR_SHAPE inputs[8];
  std::uint32_t output_count;
  KOVA_TENSOR_SHAPE outputs[8];
} KOVA_MODEL_INFO;

static_assert(sizeof(KOVA_MODEL_INFO) == 51 * 4);
static_assert(offsetof(KOVA_MODEL_INFO, output_count) == 104);

typedef enum tagKOVA_SIMULATOR_RESULT : std::uint32_t {
  KOVA_SIMULATOR_OK = 0,
  KOVA_SIMULATOR_INVALID_FUNC_PARAMETER = 1,
  KOVA_SIMULATOR_MEMORY_ALLOCATION_ERROR = 2,
  KOVA_SIMULATOR_MODEL_IS_TOO_BIG = 3,
  KOVA_SIMULATOR_NOT_INITIALIZED = 4,
  KOVA_SIMULATOR_MODEL_LOADING_ERROR = 5,
  KOVA_SIMULATOR_INCOMPLETE = 6,
  KOVA_SIMULATOR_UNKNOWN_ERROR = 7,
} KOVA_SIMULATOR_RESULT;

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Create(std::uint32_t* id);
void KOVA_SIMULATOR_Destroy(std::uint32_t id) noexcept;
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Initialize(std::uint32_t id, const std::uint32_t* const* models,
                                                const std::uint32_t* sizes);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetModelInfo(std::uint32_t id, std::uint32_t unit, KOVA_MODEL_INFO* info);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Process(std::uint32_t id, std::uint32_t unit, const float* const* inputs);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetStatus(std::uint32_t id, std::uint32_t unit, std::uint32_t* status);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetOutput(std::uint32_t id, std::uint32_t unit, float* const* outputs);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit, float* buffer,
                                                     std::uint32_t count);
void KOVA_SIMULATOR_Release(std::uint32_t id) noexcept;
