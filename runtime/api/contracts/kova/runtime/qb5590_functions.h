#pragma once

// The QB5590-family back end as the runtime instance reaches it: flat
// functions on a 32-bit id, each answering a KOVA_QB5590_RESULT. Destroy and
// Release ignore unknown ids and never throw.

#include <cstdint>

#include "kova.h"
#include "kova/runtime/result_codes.h"

// Registers an instance and writes its id before binding the library, so an
// instance whose library did not bind is still there for Destroy.
KOVA_QB5590_RESULT KOVA_QB5590_Create(const char* library, std::uint32_t* id);
void KOVA_QB5590_Destroy(std::uint32_t id) noexcept;
KOVA_QB5590_RESULT KOVA_QB5590_GetBoardCount(std::uint32_t id, std::uint32_t* count);
KOVA_QB5590_RESULT KOVA_QB5590_Blink(std::uint32_t id, std::uint32_t board_number);
KOVA_QB5590_RESULT KOVA_QB5590_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* const* models,
                                          const std::uint32_t* sizes);
KOVA_QB5590_RESULT KOVA_QB5590_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                            KOVA_MODEL_INFO* info);
// Serves both Process and ProcessStream of the runtime.
KOVA_QB5590_RESULT KOVA_QB5590_Process(std::uint32_t id, std::uint32_t unit,
                                       const float* const* inputs);
KOVA_QB5590_RESULT KOVA_QB5590_GetStatus(std::uint32_t id, std::uint32_t unit,
                                         std::uint32_t* status);
KOVA_QB5590_RESULT KOVA_QB5590_GetOutput(std::uint32_t id, std::uint32_t unit,
                                         float* const* outputs, double* fps);
KOVA_QB5590_RESULT KOVA_QB5590_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit, float* buffer,
                                               std::uint32_t count);
void KOVA_QB5590_Release(std::uint32_t id) noexcept;
