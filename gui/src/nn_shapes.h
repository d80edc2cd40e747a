#pragma once

#include <vector>

#include "kova.h"

namespace kova::gui {

// The model's input and output shapes, as the runtime reports them.
struct NnShapes {
  std::vector<KOVA_TENSOR_SHAPE> inputs;
  std::vector<KOVA_TENSOR_SHAPE> outputs;
};

}  // namespace kova::gui
