// The runtime library's exported functions: check the arguments, find the
// runtime instance, call it, and keep every exception inside.

#include "kova.h"

#include "back_end_lifetime.h"
#include "exception_result.h"
#include "runtime_instances.h"

using kova::WithInstance;

KOVA_API KOVA_RESULT KOVA_GetLibVersion(std::uint32_t* major, std::uint32_t* minor,
                                        std::uint32_t* patch) {
  // All three pointers are checked before any is written, so one null pointer leaves the others
  // untouched.
  if (major == nullptr || minor == nullptr || patch == nullptr) {
    return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  }
  *major = 6;
  *minor = 0;
  *patch = 0;
  return KOVA_RESULT_OK;
}

KOVA_API KOVA_RESULT KOVA_GetBoardCount(std::uint32_t board_type, std::uint32_t* count) {
  return kova::CountBoards(board_type, count);
}

KOVA_API KOVA_RESULT KOVA_Blink(std::uint32_t board_type, std::uint32_t board_number) {
  return kova::BlinkBoard(board_type, board_number);
}

KOVA_API KOVA_RESULT KOVA_Create(std::uint32_t* handle) {
  // Checked outside ResultOf because writing through a null handle is not an exception that could
  // be caught.
  if (handle == nullptr) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  return kova::ResultOf([&] {
    *handle = kova::RuntimeInstances().Create();
    // A handle of 0 means no instance: a Create that yields it is reported as exhausted memory,
    // and KOVA_Destroy ignores it.
    if (*handle == 0) throw KOVA_RESULT_MEMORY_ALLOCATION_ERROR;
  });
}

KOVA_API void KOVA_Destroy(std::uint32_t handle) {
  // Nothing to destroy for handle 0, so the lookup is skipped.
  if (handle == 0) return;
  // A void export has no way to report the failure of a lock.
  kova::ResultOf([&] { kova::DestroyInstance(handle); });
}

KOVA_API KOVA_RESULT KOVA_Initialize(std::uint32_t handle, std::uint32_t board_type,
                                     std::uint32_t board_number, std::uint32_t reserved,
                                     const std::uint32_t* models[4], const std::uint32_t sizes[4]) {
  // The export answers whatever WithInstance answers, which for a found instance is the result of
  // Initialize.
  return WithInstance(handle, [&](C_KOVA& instance) {
    return instance.Initialize(board_type, board_number, reserved, models, sizes);
  });
}

KOVA_API void KOVA_Release(std::uint32_t handle) {
  // The lambda answers OK only because Release reports nothing; the void export drops the result
  // in any case.
  WithInstance(handle, [](C_KOVA& instance) {
    instance.Release();
    return KOVA_RESULT_OK;
  });
}

KOVA_API KOVA_RESULT KOVA_GetModelInfo(std::uint32_t handle, std::uint32_t unit,
                                       KOVA_MODEL_INFO* info) {
  return WithInstance(handle, [&](C_KOVA& instance) { return instance.GetModelInfo(unit, info); });
}

// The input array decays to a pointer and reaches the instance as const float* const*.
KOVA_API KOVA_RESULT KOVA_Process(std::uint32_t handle, std::uint32_t unit, const float* inputs[]) {
  return WithInstance(handle, [&](C_KOVA& instance) { return instance.Process(unit, inputs); });
}

KOVA_API KOVA_RESULT KOVA_ProcessStream(std::uint32_t handle, std::uint32_t unit,
                                        const float* inputs[]) {
  return WithInstance(handle,
                      [&](C_KOVA& instance) { return instance.ProcessStream(unit, inputs); });
}

KOVA_API KOVA_RESULT KOVA_GetStatus(std::uint32_t handle, std::uint32_t unit,
                                    std::uint32_t* status) {
  return WithInstance(handle, [&](C_KOVA& instance) { return instance.GetStatus(unit, status); });
}

KOVA_API KOVA_RESULT KOVA_GetOutput(std::uint32_t handle, std::uint32_t unit, float* outputs[],
                                    double* fps) {
  return WithInstance(handle,
                      [&](C_KOVA& instance) { return instance.GetOutput(unit, outputs, fps); });
}

KOVA_API KOVA_RESULT KOVA_ReadDebugBuffer(std::uint32_t handle, std::uint32_t unit, float* buffer,
                                          std::uint32_t count) {
  return WithInstance(
      handle, [&](C_KOVA& instance) { return instance.ReadDebugBuffer(unit, buffer, count); });
}
