#pragma once

// The host simulator as the runtime instance reaches it: flat functions on a
// 32-bit id, each answering a KOVA_SIMULATOR_RESULT. Destroy and Release
// ignore unknown ids and never throw. The simulator reports no frame rate.

#include <cstdint>

#include "kova.h"
#include "kova/runtime/result_codes.h"

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Create(std::uint32_t* id);
void KOVA_SIMULATOR_Destroy(std::uint32_t id) noexcept;
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Initialize(std::uint32_t id,
                                                const std::uint32_t* const* models,
                                                const std::uint32_t* sizes);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                                  KOVA_MODEL_INFO* info);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Process(std::uint32_t id, std::uint32_t unit,
                                             const float* const* inputs);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetStatus(std::uint32_t id, std::uint32_t unit,
                                               std::uint32_t* status);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetOutput(std::uint32_t id, std::uint32_t unit,
                                               float* const* outputs);
KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit,
                                                     float* buffer, std::uint32_t count);
void KOVA_SIMULATOR_Release(std::uint32_t id) noexcept;
