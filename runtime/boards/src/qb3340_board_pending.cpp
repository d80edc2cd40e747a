// The QB3340-family operations that need a board. The board object, its
// programs and the handshake with them are still to come; until then no
// instance keeps a library (see KOVA_QB3340_Create), and without one every
// board operation answers KOVA_QB3340_NO_LOAD_LIBRARY.

#include "board_instances.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/runtime/qb3340_functions.h"

namespace {

KOVA_QB3340_RESULT AnswerWithoutLibrary(std::uint32_t id) {
  return kova::AnswerWithoutLibrary(kova::QB3340Instances(), id, kova::kQB3340Codes);
}

}  // namespace

KOVA_QB3340_RESULT KOVA_QB3340_GetBoardCount(std::uint32_t id, std::uint32_t* count) {
  if (count == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_Blink(std::uint32_t id, std::uint32_t) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_Initialize(std::uint32_t id, std::uint32_t,
                                          const std::uint32_t* model) {
  if (model == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_GetModelInfo(std::uint32_t id, KOVA_QB3340_MODEL_INFO* info) {
  if (info == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_Process(std::uint32_t id, const float* input, std::uint32_t) {
  if (input == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_ProcessStream(std::uint32_t id, const float* input,
                                             std::uint32_t) {
  if (input == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB3340_RESULT KOVA_QB3340_GetOutput(std::uint32_t id, KOVA_QB3340_OUTPUT* output) {
  if (output == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

// No instance ever loads anything yet, so there is nothing to release.
void KOVA_QB3340_Release(std::uint32_t) noexcept {}
