#include "c_kova.h"

#include <algorithm>

#include "back_end_lifetime.h"
#include "exception_result.h"
#include "kova/runtime/board_types.h"
#include "kova/runtime/qb3340_functions.h"
#include "kova/runtime/qb5590_functions.h"
#include "kova/runtime/result_codes.h"
#include "kova/runtime/simulator_functions.h"
#include "qb3340_results.h"

namespace {

constexpr std::uint32_t kMaxTensors = 8;

// A QB3340-family board takes one model and no sizes; the others take one
// model array and one size array.
bool AcceptsModels(kova::BoardFamily family, std::uint32_t reserved,
                   const std::uint32_t* const* models, const std::uint32_t* sizes) {
  if (reserved != 0 || models == nullptr) return false;
  if (family == kova::BoardFamily::kQB3340) return models[0] != nullptr;
  return sizes != nullptr;
}

void CopyShapes(const KOVA_MODEL_INFO& from, KOVA_MODEL_INFO& to) {
  to.is_multi_unit = from.is_multi_unit;
  to.input_count = from.input_count;
  std::copy_n(from.inputs, std::min(from.input_count, kMaxTensors), to.inputs);
  to.output_count = from.output_count;
  std::copy_n(from.outputs, std::min(from.output_count, kMaxTensors), to.outputs);
}

}  // namespace

C_KOVA::~C_KOVA() { Release(); }

KOVA_RESULT C_KOVA::Initialize(std::uint32_t board_type, std::uint32_t board_number,
                               std::uint32_t reserved, const std::uint32_t* const* models,
                               const std::uint32_t* sizes) noexcept {
  Release();
  try {
    // Opening first means a missing library or board is reported before a
    // bad argument.
    const std::uint32_t id = kova::OpenBackEnd(board_type, nullptr, board_number);
    const kova::BoardType& type = *kova::FindBoardType(board_type);
    if (!AcceptsModels(type.family, reserved, models, sizes)) {
      kova::CloseBackEnd(board_type, id);
      return KOVA_RESULT_INVALID_FUNC_PARAMETER;
    }
    switch (type.family) {
      case kova::BoardFamily::kQB3340:
        qb3340_id = id;
        LoadQB3340(board_number, models[0], type.clock_hz);
        break;
      case kova::BoardFamily::kQB5590:
        qb5590_id = id;
        LoadQB5590(board_number, models, sizes);
        break;
      case kova::BoardFamily::kSimulator:
        simulator_id = id;
        LoadSimulator(models, sizes);
        break;
    }
    return KOVA_RESULT_OK;
  } catch (...) {
    Release();
    return kova::CurrentExceptionResult();
  }
}

void C_KOVA::LoadQB3340(std::uint32_t board_number, const std::uint32_t* model,
                        double type_clock_hz) {
  kova::CheckQB3340Result(KOVA_QB3340_Initialize(qb3340_id, board_number, model));
  KOVA_QB3340_MODEL_INFO info{};
  kova::CheckQB3340Result(KOVA_QB3340_GetModelInfo(qb3340_id, &info));
  unit_info[0] = kova::QB3340UnitInfo(info);
  clock_hz = type_clock_hz;
}

void C_KOVA::LoadQB5590(std::uint32_t board_number, const std::uint32_t* const* models,
                        const std::uint32_t* sizes) {
  kova::CheckQB5590Result(KOVA_QB5590_Initialize(qb5590_id, board_number, models, sizes));
  FillUnitInfo(models, sizes, [this](std::uint32_t unit, KOVA_MODEL_INFO* info) {
    kova::CheckQB5590Result(KOVA_QB5590_GetModelInfo(qb5590_id, unit, info));
  });
}

void C_KOVA::LoadSimulator(const std::uint32_t* const* models, const std::uint32_t* sizes) {
  kova::CheckSimulatorResult(KOVA_SIMULATOR_Initialize(simulator_id, models, sizes));
  FillUnitInfo(models, sizes, [this](std::uint32_t unit, KOVA_MODEL_INFO* info) {
    kova::CheckSimulatorResult(KOVA_SIMULATOR_GetModelInfo(simulator_id, unit, info));
  });
}

template <typename GetUnitInfo>
void C_KOVA::FillUnitInfo(const std::uint32_t* const* models, const std::uint32_t* sizes,
                          GetUnitInfo get_unit_info) {
  for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
    if (models[unit] == nullptr || sizes[unit] == 0) {
      unit_info[unit].input_count = 0;
      unit_info[unit].output_count = 0;
      continue;
    }
    KOVA_MODEL_INFO info{};
    get_unit_info(unit, &info);
    CopyShapes(info, unit_info[unit]);
  }
}

void C_KOVA::Release() noexcept {
  if (qb3340_id != 0) {
    KOVA_QB3340_Release(qb3340_id);
    KOVA_QB3340_Destroy(qb3340_id);
    qb3340_id = 0;
  } else if (qb5590_id != 0) {
    KOVA_QB5590_Release(qb5590_id);
    KOVA_QB5590_Destroy(qb5590_id);
    qb5590_id = 0;
  } else if (simulator_id != 0) {
    KOVA_SIMULATOR_Release(simulator_id);
    KOVA_SIMULATOR_Destroy(simulator_id);
    simulator_id = 0;
  }
}

bool C_KOVA::HasBackEnd() const { return qb3340_id != 0 || qb5590_id != 0 || simulator_id != 0; }

KOVA_RESULT C_KOVA::GetModelInfo(std::uint32_t unit, KOVA_MODEL_INFO* info) const noexcept {
  if (info == nullptr) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  if (!HasBackEnd()) {
    return unit == 0 ? KOVA_RESULT_NOT_INITIALIZED : KOVA_RESULT_INVALID_FUNC_PARAMETER;
  }
  if (unit >= kUnits) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
  *info = unit_info[unit];
  return KOVA_RESULT_OK;
}

KOVA_RESULT C_KOVA::Process(std::uint32_t unit, const float* const* inputs) noexcept {
  return kova::ResultOf([&] { Submit(unit, inputs, Submission::kSingle); });
}

KOVA_RESULT C_KOVA::ProcessStream(std::uint32_t unit, const float* const* inputs) noexcept {
  return kova::ResultOf([&] { Submit(unit, inputs, Submission::kStream); });
}

void C_KOVA::Submit(std::uint32_t unit, const float* const* inputs, Submission submission) {
  if (!HasBackEnd()) throw KOVA_RESULT_NOT_INITIALIZED;
  if (inputs == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  if (qb3340_id != 0) {
    if (unit != 0) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
    const std::uint32_t pitch = kova::QB3340RowPitchBytes(unit_info[0].inputs[0].width);
    kova::CheckQB3340Result(submission == Submission::kStream
                                ? KOVA_QB3340_ProcessStream(qb3340_id, inputs[0], pitch)
                                : KOVA_QB3340_Process(qb3340_id, inputs[0], pitch));
  } else if (qb5590_id != 0) {
    // The family runs every frame as it comes; there is nothing to pipeline.
    kova::CheckQB5590Result(KOVA_QB5590_Process(qb5590_id, unit, inputs));
  } else {
    kova::CheckSimulatorResult(KOVA_SIMULATOR_Process(simulator_id, unit, inputs));
  }
}

KOVA_RESULT C_KOVA::GetStatus(std::uint32_t unit, std::uint32_t* status) noexcept {
  return kova::ResultOf([&] {
    if (qb3340_id != 0) {
      if (unit != 0 || status == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
      *status = 0;  // a QB3340 frame is complete when Process returns
    } else if (qb5590_id != 0) {
      kova::CheckQB5590Result(KOVA_QB5590_GetStatus(qb5590_id, unit, status));
    } else if (simulator_id != 0) {
      kova::CheckSimulatorResult(KOVA_SIMULATOR_GetStatus(simulator_id, unit, status));
    } else {
      throw KOVA_RESULT_NOT_INITIALIZED;
    }
  });
}

KOVA_RESULT C_KOVA::GetOutput(std::uint32_t unit, float* const* outputs, double* fps) noexcept {
  return kova::ResultOf([&] {
    if (!HasBackEnd()) throw KOVA_RESULT_NOT_INITIALIZED;
    if (outputs == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
    if (qb3340_id != 0) {
      if (unit != 0) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
      KOVA_QB3340_OUTPUT output{};
      kova::CheckQB3340Result(KOVA_QB3340_GetOutput(qb3340_id, &output));
      kova::DeliverQB3340Outputs(output, unit_info[0], outputs);
      if (fps != nullptr) *fps = kova::QB3340FramesPerSecond(clock_hz, output.ticks);
    } else if (qb5590_id != 0) {
      kova::CheckQB5590Result(KOVA_QB5590_GetOutput(qb5590_id, unit, outputs, fps));
    } else {
      if (fps != nullptr) *fps = 0.0;  // the simulator keeps no time
      kova::CheckSimulatorResult(KOVA_SIMULATOR_GetOutput(simulator_id, unit, outputs));
    }
  });
}

KOVA_RESULT C_KOVA::ReadDebugBuffer(std::uint32_t unit, float* buffer,
                                    std::uint32_t count) noexcept {
  return kova::ResultOf([&] {
    if (qb3340_id != 0) return;  // the QB3340 family keeps no debug area
    if (qb5590_id != 0) {
      kova::CheckQB5590Result(KOVA_QB5590_ReadDebugBuffer(qb5590_id, unit, buffer, count));
    } else if (simulator_id != 0) {
      kova::CheckSimulatorResult(
          KOVA_SIMULATOR_ReadDebugBuffer(simulator_id, unit, buffer, count));
    } else {
      throw KOVA_RESULT_NOT_INITIALIZED;
    }
  });
}
