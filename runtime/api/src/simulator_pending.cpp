// Stands in for the host simulator until it is built: no simulator instance
// can be created, so board type 0 answers KOVA_RESULT_NO_LOAD_LIBRARY as a
// board whose access library is missing does, and every id is unknown.

#include "kova/runtime/simulator_functions.h"

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Create(std::uint32_t*) {
  // No simulator code means "nothing to load"; say so in the runtime's terms.
  throw KOVA_RESULT_NO_LOAD_LIBRARY;
}

void KOVA_SIMULATOR_Destroy(std::uint32_t) noexcept {}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Initialize(std::uint32_t, const std::uint32_t* const*,
                                                const std::uint32_t*) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetModelInfo(std::uint32_t, std::uint32_t,
                                                  KOVA_MODEL_INFO*) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Process(std::uint32_t, std::uint32_t,
                                             const float* const*) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetStatus(std::uint32_t, std::uint32_t, std::uint32_t*) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetOutput(std::uint32_t, std::uint32_t, float* const*) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_ReadDebugBuffer(std::uint32_t, std::uint32_t, float*,
                                                     std::uint32_t) {
  return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
}

void KOVA_SIMULATOR_Release(std::uint32_t) noexcept {}
