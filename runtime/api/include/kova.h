#pragma once

// Exported interface of the runtime library: counts and blinks boards, opens
// runtime instances on a board or on the host simulator, loads compiled models
// into them, runs frames and hands out the results.
//
// Calls on one handle must not overlap; different handles may be used from
// different threads.

#include <cstddef>
#include <cstdint>

#ifndef KOVA_API
#define KOVA_API extern "C" __attribute__((visibility("default")))
#endif

typedef enum tagKOVA_RESULT : std::uint32_t {
  KOVA_RESULT_OK = 0,
  KOVA_RESULT_INVALID_FUNC_PARAMETER = 1,
  KOVA_RESULT_NO_LOAD_LIBRARY = 2,
  KOVA_RESULT_NO_BOARD = 3,
  KOVA_RESULT_BOARD_RESET_ERROR = 4,
  KOVA_RESULT_INIT_CODE_LOADING_ERROR = 5,
  KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR = 6,
  KOVA_RESULT_FILE_LOADING_ERROR = 7,
  KOVA_RESULT_MEMORY_WRITE_ERROR = 8,
  KOVA_RESULT_MEMORY_READ_ERROR = 9,
  KOVA_RESULT_MEMORY_ALLOCATION_ERROR = 10,
  KOVA_RESULT_MODEL_LOADING_ERROR = 11,
  KOVA_RESULT_INVALID_MODEL = 12,
  KOVA_RESULT_BOARD_SYNC_ERROR = 13,
  KOVA_RESULT_BOARD_MEMORY_ALLOCATION_ERROR = 14,
  KOVA_RESULT_NN_CREATION_ERROR = 15,
  KOVA_RESULT_NN_LOADING_ERROR = 16,
  KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR = 17,
  KOVA_RESULT_MODEL_IS_TOO_BIG = 18,
  KOVA_RESULT_NOT_INITIALIZED = 19,
  KOVA_RESULT_INCOMPLETE = 20,
  KOVA_RESULT_UNKNOWN_ERROR = 21,
} KOVA_RESULT;

// What a runtime instance runs on. Not the compiler's target board type.
typedef enum tagKOVA_BOARD_TYPE : std::uint32_t {
  KOVA_BOARD_TYPE_SIMULATOR = 0,
  KOVA_BOARD_TYPE_QB3340 = 1,
  KOVA_BOARD_TYPE_QB5590 = 2,
  KOVA_BOARD_TYPE_TZ_VARNEL = 3,
  KOVA_BOARD_TYPE_TZ_LUDRIK = 4,
  KOVA_BOARD_TYPE_TZ_TAVRIN = 5,
  KOVA_BOARD_TYPE_TZ_HOXEL = 6,
  KOVA_BOARD_TYPE_TZ_NOLVAR = 7,
} KOVA_BOARD_TYPE;

typedef struct tagKOVA_TENSOR_SHAPE {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t depth;  // channels
} KOVA_TENSOR_SHAPE;

// The model loaded into one unit. Shapes at and beyond the counts are not
// meaningful; a unit without a model has both counts 0.
typedef struct tagKOVA_MODEL_INFO {
  std::uint32_t is_multi_unit;
  std::uint32_t input_count;
  KOVA_TENSOR_SHAPE inputs[8];
  std::uint32_t output_count;
  KOVA_TENSOR_SHAPE outputs[8];
} KOVA_MODEL_INFO;

static_assert(sizeof(KOVA_TENSOR_SHAPE) == 12);
static_assert(sizeof(KOVA_MODEL_INFO) == 51 * 4);
static_assert(offsetof(KOVA_MODEL_INFO, input_count) == 4);
static_assert(offsetof(KOVA_MODEL_INFO, inputs) == 8);
static_assert(offsetof(KOVA_MODEL_INFO, output_count) == 104);
static_assert(offsetof(KOVA_MODEL_INFO, outputs) == 108);

// Writes 6, 0, 0.
KOVA_API KOVA_RESULT KOVA_GetLibVersion(std::uint32_t* major, std::uint32_t* minor,
                                        std::uint32_t* patch);

// Number of boards of a type; the simulator counts as one board. When the
// board access library finds no board the result is KOVA_RESULT_OK and *count
// is left as it was, so set it to 0 first.
KOVA_API KOVA_RESULT KOVA_GetBoardCount(std::uint32_t board_type, std::uint32_t* count);

// Makes a board show that it is alive.
KOVA_API KOVA_RESULT KOVA_Blink(std::uint32_t board_type, std::uint32_t board_number);

// Creates a runtime instance without back end. Handles count up from 1.
KOVA_API KOVA_RESULT KOVA_Create(std::uint32_t* handle);

// Releases and destroys a runtime instance; an unknown handle is ignored.
KOVA_API void KOVA_Destroy(std::uint32_t handle);

// Opens the board (or the simulator) and loads one compiled model per unit;
// sizes are in 32-bit words. `reserved` must be 0. A QB3340-family board takes
// models[0] only. The models may be freed when the call returns.
KOVA_API KOVA_RESULT KOVA_Initialize(std::uint32_t handle, std::uint32_t board_type,
                                     std::uint32_t board_number, std::uint32_t reserved,
                                     const std::uint32_t* models[4], const std::uint32_t sizes[4]);

// Closes the back end; the handle stays valid for another KOVA_Initialize.
KOVA_API void KOVA_Release(std::uint32_t handle);

KOVA_API KOVA_RESULT KOVA_GetModelInfo(std::uint32_t handle, std::uint32_t unit,
                                       KOVA_MODEL_INFO* info);

// Submits one frame; the inputs are copied before the call returns.
KOVA_API KOVA_RESULT KOVA_Process(std::uint32_t handle, std::uint32_t unit, const float* inputs[]);

// As KOVA_Process; on a QB3340-family board each call returns the frame of the
// call before it.
KOVA_API KOVA_RESULT KOVA_ProcessStream(std::uint32_t handle, std::uint32_t unit,
                                        const float* inputs[]);

// *status is 1 while the unit still works on its last frame.
KOVA_API KOVA_RESULT KOVA_GetStatus(std::uint32_t handle, std::uint32_t unit,
                                    std::uint32_t* status);

// Copies the unit's outputs, interleaved (channels innermost), and the frame
// rate when fps is not null (always 0 on the simulator).
KOVA_API KOVA_RESULT KOVA_GetOutput(std::uint32_t handle, std::uint32_t unit, float* outputs[],
                                    double* fps);

// Copies up to 1024 words of the unit's debug area.
KOVA_API KOVA_RESULT KOVA_ReadDebugBuffer(std::uint32_t handle, std::uint32_t unit, float* buffer,
                                          std::uint32_t count);
