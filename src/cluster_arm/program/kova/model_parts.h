#pragma once

// Finding each cluster's part of the models a caller hands over, checked
// before anything is copied to a cluster. Every back end that loads models
// (the simulator, a board) takes them through here.

#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_check.h"

namespace kova {

struct ModelSet {
  bool is_multi_unit = false;
  ModelPart units[CLUSTERS];
};

// Finds each cluster's part in the caller's models (model u for cluster u,
// or the four parts of a multi-unit model in models[0]) and checks it: the
// CRC over the caller's words, that every part lies inside those words and
// fits a window behind the shared record, that its function headers lie
// inside it, and that every function header and the tensor tables keep
// inside the window (FunctionHeadersFit). The multi-unit flag is read only
// from a model long enough to hold its header. Takes non-null arrays;
// false: the models are refused.
bool LocateModelParts(const std::uint32_t* const* models, const std::uint32_t* sizes,
                      ModelSet& set);

}  // namespace kova
