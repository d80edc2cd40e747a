#pragma once

// One QB3340-family back-end instance, reached by the runtime through the
// flat KOVA_QB3340_* functions on its id.

#include "kova/boards/board_library.h"
#include "kova/handle_registry.h"

class C_KOVA_QB3340 {
 public:
  kova::BoardLibrary library;
};

namespace kova {

HandleRegistry<C_KOVA_QB3340>& QB3340Instances();

}  // namespace kova
