#pragma once

#include "kova.h"

namespace kova {

// The result that the exception now being handled stands for: a thrown
// KOVA_RESULT as it is, exhausted memory as KOVA_RESULT_MEMORY_ALLOCATION_ERROR
// and anything else as KOVA_RESULT_UNKNOWN_ERROR. Call only inside a handler.
KOVA_RESULT CurrentExceptionResult() noexcept;

// Runs `body`, answering 0 or the result of whatever it threw, so that no
// exception leaves the library.
template <typename Body>
KOVA_RESULT ResultOf(Body&& body) noexcept {
  try {
    body();
    return KOVA_RESULT_OK;
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace kova
