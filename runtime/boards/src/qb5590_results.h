#pragma once

// Inside the QB5590 back end a failing step throws its KOVA_QB5590_RESULT;
// each operation turns what was thrown back into a code at its end.

#include "kova/exception_codes.h"
#include "kova/runtime/result_codes.h"

namespace kova {

// Runs `body`, answering 0 or the code of whatever it threw.
template <typename Body>
KOVA_QB5590_RESULT QB5590ResultOf(Body&& body) noexcept {
  return CodeOf(body, KOVA_QB5590_MEMORY_ALLOCATION_ERROR, KOVA_QB5590_UNKNOWN_ERROR);
}

// Throws a failing code.
inline void ThrowIfFailed(KOVA_QB5590_RESULT result) {
  if (result != KOVA_QB5590_OK) throw result;
}

}  // namespace kova
