// The QB5590 family's flat functions: each finds the instance by its id and
// answers its code. No exception leaves them.

#include <utility>
#include "kova/boards/c_kova_qb5590.h"

#include "kova/registered_call.h"
#include "kova/runtime/qb5590_functions.h"
#include "qb5590_results.h"

namespace {

// Runs `operation` on the instance registered under `id`;
// KOVA_QB5590_INVALID_FUNC_PARAMETER for id 0 or an unknown id.
template <typename Operation>
KOVA_QB5590_RESULT OnInstance(std::uint32_t id, Operation&& operation) noexcept {
  // Every flat function below reaches its instance method only through this, so the id lookup and
  // the three fallback codes are the same for all of them.
  return kova::CallRegistered(kova::QB5590Instances(), id, KOVA_QB5590_INVALID_FUNC_PARAMETER,
                              KOVA_QB5590_MEMORY_ALLOCATION_ERROR, KOVA_QB5590_UNKNOWN_ERROR,
                              std::forward<Operation>(operation));
}

}  // namespace

KOVA_QB5590_RESULT KOVA_QB5590_GetBoardCount(std::uint32_t id, std::uint32_t* count) {
  return OnInstance(id, [&](C_KOVA_QB5590& instance) { return instance.GetBoardCount(count); });
}

KOVA_QB5590_RESULT KOVA_QB5590_Blink(std::uint32_t id, std::uint32_t board_number) {
  return OnInstance(id, [&](C_KOVA_QB5590& instance) { return instance.Blink(board_number); });
}

KOVA_QB5590_RESULT KOVA_QB5590_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* const* models,
                                          const std::uint32_t* sizes) {
  return OnInstance(id, [&](C_KOVA_QB5590& instance) {
    return instance.Initialize(board_number, models, sizes);
  });
}

KOVA_QB5590_RESULT KOVA_QB5590_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                            KOVA_MODEL_INFO* info) {
  return OnInstance(id, [&](C_KOVA_QB5590& instance) { return instance.GetModelInfo(unit, info); });
}

KOVA_QB5590_RESULT KOVA_QB5590_Process(std::uint32_t id, std::uint32_t unit,
                                       const float* const* inputs) {
  // The instance first waits for clusters still owed answers from a failed earlier input, then
  // answers KOVA_QB5590_INCOMPLETE while the board's busy flag is set.
  return OnInstance(id, [&](C_KOVA_QB5590& instance) { return instance.Process(unit, inputs); });
}

KOVA_QB5590_RESULT KOVA_QB5590_GetStatus(std::uint32_t id, std::uint32_t unit,
                                         std::uint32_t* status) {
  // While a failed input's handshakes stay unanswered, status is set to 1 without reading the
  // board.
  return OnInstance(id, [&](C_KOVA_QB5590& instance) { return instance.GetStatus(unit, status); });
}

KOVA_QB5590_RESULT KOVA_QB5590_GetOutput(std::uint32_t id, std::uint32_t unit,
                                         float* const* outputs, double* fps) {
  // Null entries in outputs are skipped and fps is read only when it is not null; an odd-depth
  // tensor is read whole and its per-pixel padding dropped.
  return OnInstance(
      id, [&](C_KOVA_QB5590& instance) { return instance.GetOutput(unit, outputs, fps); });
}

KOVA_QB5590_RESULT KOVA_QB5590_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit, float* buffer,
                                               std::uint32_t count) {
  // The flat call reads the unit's debug area rather than a free address: the control processor's
  // tick counts of the last frame, with count capped at kova::DEBUG_BUFFER_SIZE.
  return OnInstance(
      id, [&](C_KOVA_QB5590& instance) { return instance.ReadDebugArea(unit, buffer, count); });
}

void KOVA_QB5590_Release(std::uint32_t id) noexcept {
  // The lambda answers KOVA_QB5590_OK only to fit the operation's shape; whatever code comes back,
  // an unknown id's included, is dropped because Release returns nothing.
  OnInstance(id, [](C_KOVA_QB5590& instance) {
    instance.Release();
    return KOVA_QB5590_OK;
  });
}
