// The QB3340 family's flat functions on an instance id. Each looks the
// instance up, checks its arguments and answers a KOVA_QB3340_RESULT; no
// exception leaves them.

#include <utility>

#include "kova/boards/c_kova_qb3340.h"
#include "kova/registered_call.h"
#include "kova/runtime/qb3340_functions.h"
#include "qb3340_engine_switch.h"
#include "qb3340_load_codes.h"

namespace {

// Runs operation(C_KOVA_QB3340&) on the id's instance; 1 for an unknown id.
template <typename Operation>
KOVA_QB3340_RESULT WithInstance(std::uint32_t id, Operation&& operation) noexcept {
  return kova::CallRegistered(kova::QB3340Instances(), id, KOVA_QB3340_INVALID_FUNC_PARAMETER,
                              KOVA_QB3340_MEMORY_ALLOCATION_ERROR, KOVA_QB3340_UNKNOWN_ERROR,
                              std::forward<Operation>(operation));
}

}  // namespace

// The null check comes before the lookup, so a null count answers INVALID_FUNC_PARAMETER even for
// an unknown id. The emulator reports one board without touching any library.
KOVA_QB3340_RESULT KOVA_QB3340_GetBoardCount(std::uint32_t id, std::uint32_t* count) {
  if (count == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(id, [&](C_KOVA_QB3340& instance) {
    if (kova::emulate_engine) {
      *count = 1;  // the host's emulated engine
      return KOVA_QB3340_OK;
    }
    return instance.board.GetBoardCount(count);
  });
}

KOVA_QB3340_RESULT KOVA_QB3340_Blink(std::uint32_t id, std::uint32_t board_number) {
  return WithInstance(id, [&](C_KOVA_QB3340& instance) { return instance.Blink(board_number); });
}

KOVA_QB3340_RESULT KOVA_QB3340_Initialize(std::uint32_t id, std::uint32_t board_number,
                                          const std::uint32_t* model, std::uint32_t model_words) {
  if (model == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(id, [&](C_KOVA_QB3340& instance) {
    // On boards, a missing library answers NO_LOAD_LIBRARY before any load is attempted; emulator
    // builds skip this check. The load's own outcome is translated by LoadResult.
    if (kova::use_board && !instance.board.HasLibrary()) return KOVA_QB3340_NO_LOAD_LIBRARY;
    return kova::qb3340_load::LoadResult(instance.LoadModel(board_number, model, model_words));
  });
}

KOVA_QB3340_RESULT KOVA_QB3340_GetModelInfo(std::uint32_t id, KOVA_QB3340_MODEL_INFO* info) {
  if (info == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(id, [&](C_KOVA_QB3340& instance) {
    // Before a successful load this answers NOT_INITIALIZED and leaves the caller's record
    // untouched.
    if (!instance.ready()) return KOVA_QB3340_NOT_INITIALIZED;
    instance.DescribeModel(*info);
    return KOVA_QB3340_OK;
  });
}

// Only the input pointer is checked here; the row pitch is checked inside Process, against the
// model's width.
KOVA_QB3340_RESULT KOVA_QB3340_Process(std::uint32_t id, const float* input,
                                       std::uint32_t row_pitch_bytes) {
  if (input == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(
      id, [&](C_KOVA_QB3340& instance) { return instance.Process(input, row_pitch_bytes); });
}

KOVA_QB3340_RESULT KOVA_QB3340_ProcessStream(std::uint32_t id, const float* input,
                                             std::uint32_t row_pitch_bytes) {
  if (input == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(
      id, [&](C_KOVA_QB3340& instance) { return instance.ProcessStream(input, row_pitch_bytes); });
}

KOVA_QB3340_RESULT KOVA_QB3340_GetOutput(std::uint32_t id, KOVA_QB3340_OUTPUT* output) {
  if (output == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return WithInstance(id, [&](C_KOVA_QB3340& instance) {
    // As in GetModelInfo, the output is unpacked only once the instance is ready.
    if (!instance.ready()) return KOVA_QB3340_NOT_INITIALIZED;
    instance.UnpackOutputs(*output);
    return KOVA_QB3340_OK;
  });
}

// The result is discarded, so an unknown id is ignored without a word.
void KOVA_QB3340_Release(std::uint32_t id) noexcept {
  WithInstance(id, [](C_KOVA_QB3340& instance) {
    instance.Release();
    return KOVA_QB3340_OK;
  });
}
