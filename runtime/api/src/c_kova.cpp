/*
 * Implements the runtime instance. Initialize opens a back end, checks the arguments against its
 * family, loads the models into the per-unit records and keeps the board type's clock rate, while
 * Release unloads and destroys whatever is open. The per-frame methods go through Loaded, which
 * throws when nothing is open and otherwise packs the id, unit records and clock rate for the
 * family's operation. Each one runs its body in ResultOf, so a thrown KOVA_RESULT comes back as
 * the return value.
 */
#include "c_kova.h"

#include <span>

#include "exception_result.h"

C_KOVA::~C_KOVA() { Release(); }

KOVA_RESULT C_KOVA::Initialize(std::uint32_t board_type, std::uint32_t board_number,
                               std::uint32_t reserved, const std::uint32_t* const* models,
                               const std::uint32_t* sizes) noexcept {
  // A second Initialize on the same instance must not leave the earlier back end open.
  Release();
  try {
    // Opening first means a missing library or board is reported before a
    // bad argument.
    const kova::BackEnd opened = kova::OpenBackEnd(board_type, nullptr, board_number);
    if (reserved != 0 || models == nullptr || !opened.family->accepts_models(models, sizes)) {
      // The instance is not yet in back_end, so Release would not see it; it is closed here
      // directly, with nothing loaded to release.
      kova::CloseBackEnd(opened);
      return KOVA_RESULT_INVALID_FUNC_PARAMETER;
    }
    // Stored before load so that a throw from load reaches Release in the handler, which unloads
    // and destroys it.
    back_end = opened;
    // Spelled out: g++ 12 passes the array as a pointer through a function
    // pointer instead of making a span of it.
    back_end.family->load(back_end.id, board_number, models, sizes, std::span(unit_info));
    clock_hz = kova::FindBoardType(board_type)->clock_hz;
    return KOVA_RESULT_OK;
  } catch (...) {
    Release();
    return kova::CurrentExceptionResult();
  }
}

void C_KOVA::Release() noexcept {
  if (!HasBackEnd()) return;
  back_end.family->release(back_end.id);
  back_end.family->destroy(back_end.id);
  // A null family is what HasBackEnd tests, so a second Release does nothing.
  back_end = {};
}

kova::LoadedBackEnd C_KOVA::Loaded() const {
  if (!HasBackEnd()) throw KOVA_RESULT_NOT_INITIALIZED;
  return {back_end.id, std::span(unit_info), clock_hz};
}

KOVA_RESULT C_KOVA::GetModelInfo(std::uint32_t unit, KOVA_MODEL_INFO* info) const noexcept {
  if (info == nullptr) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  if (!HasBackEnd()) {
    // Example: before Initialize, unit 0 answers KOVA_RESULT_NOT_INITIALIZED while unit 2 answers
    // KOVA_RESULT_INVALID_FUNC_PARAMETER.
    return unit == 0 ? KOVA_RESULT_NOT_INITIALIZED : KOVA_RESULT_INVALID_FUNC_PARAMETER;
  }
  if (unit >= kova::kUnits) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  *info = unit_info[unit];
  return KOVA_RESULT_OK;
}

KOVA_RESULT C_KOVA::Process(std::uint32_t unit, const float* const* inputs) noexcept {
  return Submit(unit, inputs, &kova::FamilyOperations::process);
}

KOVA_RESULT C_KOVA::ProcessStream(std::uint32_t unit, const float* const* inputs) noexcept {
  return Submit(unit, inputs, &kova::FamilyOperations::process_stream);
}

// Process and ProcessStream differ only in the member of the family row that this calls, picked by
// the member pointer.
KOVA_RESULT C_KOVA::Submit(
    std::uint32_t unit, const float* const* inputs,
    kova::FamilyOperations::Submit kova::FamilyOperations::*submit) noexcept {
  return kova::ResultOf([&] {
    const kova::LoadedBackEnd loaded = Loaded();
    // Loaded runs first, so a null input array on an instance without back end reports
    // KOVA_RESULT_NOT_INITIALIZED.
    if (inputs == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
    (back_end.family->*submit)(loaded, unit, inputs);
  });
}

KOVA_RESULT C_KOVA::GetStatus(std::uint32_t unit, std::uint32_t* status) noexcept {
  return kova::ResultOf([&] {
    const kova::LoadedBackEnd loaded = Loaded();
    // status goes through unchecked; the family's operation decides what a null pointer means.
    back_end.family->get_status(loaded, unit, status);
  });
}

KOVA_RESULT C_KOVA::GetOutput(std::uint32_t unit, float* const* outputs, double* fps) noexcept {
  return kova::ResultOf([&] {
    const kova::LoadedBackEnd loaded = Loaded();
    if (outputs == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
    back_end.family->get_output(loaded, unit, outputs, fps);
  });
}

KOVA_RESULT C_KOVA::ReadDebugBuffer(std::uint32_t unit, float* buffer,
                                    std::uint32_t count) noexcept {
  return kova::ResultOf([&] {
    const kova::LoadedBackEnd loaded = Loaded();
    back_end.family->read_debug_buffer(loaded, unit, buffer, count);
  });
}
