#pragma once

#include <cstdint>

#include "kova/ddr.h"
#include "kova/model_check.h"
#include "kova/runtime/simulator_functions.h"

namespace kova {

struct ModelSet {
  bool is_multi_unit = false;
  ModelPart units[CLUSTERS];
};

// Finds each cluster's part in the caller's models and checks it before
// anything is copied: the CRC, that every part lies inside the given words
// and fits a window behind the shared record, that its function headers lie
// inside it, and that every function header and the tensor tables keep
// inside the window (FunctionHeadersFit). Answers KOVA_SIMULATOR_OK,
// KOVA_SIMULATOR_INVALID_FUNC_PARAMETER or KOVA_SIMULATOR_MODEL_LOADING_ERROR.
KOVA_SIMULATOR_RESULT LocateModelParts(const std::uint32_t* const* models, const std::uint32_t* sizes, ModelSet& set);

// Floats per pixel as stored: the depth rounded up to even.
constexpr std::uint64_t AlignedDepth(std::uint32_t depth) { return (std::uint64_t{depth} + 1) / 2 * 2; }

}  // namespace kova
