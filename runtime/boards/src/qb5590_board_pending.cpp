// The QB5590-family operations that need a board. The board handshakes and
// the programs on its clusters are still to come; until then no instance
// keeps a library (see KOVA_QB5590_Create), and without one every board
// operation answers KOVA_QB5590_NO_LOAD_LIBRARY.

#include "board_instances.h"
#include "kova/boards/c_kova_qb5590.h"
#include "kova/runtime/qb5590_functions.h"

namespace {

KOVA_QB5590_RESULT AnswerWithoutLibrary(std::uint32_t id) {
  return kova::AnswerWithoutLibrary(kova::QB5590Instances(), id, kova::kQB5590Codes);
}

}  // namespace

KOVA_QB5590_RESULT KOVA_QB5590_GetBoardCount(std::uint32_t id, std::uint32_t*) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_Blink(std::uint32_t id, std::uint32_t) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_Initialize(std::uint32_t id, std::uint32_t,
                                          const std::uint32_t* const* models,
                                          const std::uint32_t* sizes) {
  if (models == nullptr || sizes == nullptr) return KOVA_QB5590_INVALID_FUNC_PARAMETER;
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_GetModelInfo(std::uint32_t id, std::uint32_t,
                                            KOVA_MODEL_INFO*) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_Process(std::uint32_t id, std::uint32_t, const float* const*) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_GetStatus(std::uint32_t id, std::uint32_t, std::uint32_t*) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_GetOutput(std::uint32_t id, std::uint32_t, float* const*,
                                         double*) {
  return AnswerWithoutLibrary(id);
}

KOVA_QB5590_RESULT KOVA_QB5590_ReadDebugBuffer(std::uint32_t id, std::uint32_t, float*,
                                               std::uint32_t) {
  return AnswerWithoutLibrary(id);
}

// No instance ever opens a board yet, so there is nothing to release.
void KOVA_QB5590_Release(std::uint32_t) noexcept {}
