#pragma once

// Inside the QB5590 back end a failing step throws its KOVA_QB5590_RESULT;
// each operation turns what was thrown back into a code at its end.

#include <new>

#include "kova/runtime/result_codes.h"

namespace kova {

// The code for the exception now being handled: a thrown code as it is,
// exhausted memory as KOVA_QB5590_MEMORY_ALLOCATION_ERROR, anything else as
// KOVA_QB5590_UNKNOWN_ERROR. Call only inside a handler.
inline KOVA_QB5590_RESULT CurrentQB5590Result() noexcept {
  try {
    throw;
  } catch (KOVA_QB5590_RESULT result) {
    return result;
  } catch (const std::bad_alloc&) {
    return KOVA_QB5590_MEMORY_ALLOCATION_ERROR;
  } catch (...) {
    return KOVA_QB5590_UNKNOWN_ERROR;
  }
}

// Throws a failing code.
inline void ThrowIfFailed(KOVA_QB5590_RESULT result) {
  if (result != KOVA_QB5590_OK) throw result;
}

// Runs `body`, answering 0 or the code of whatever it threw.
template <typename Body>
KOVA_QB5590_RESULT QB5590ResultOf(Body&& body) noexcept {
  try {
    body();
    return KOVA_QB5590_OK;
  } catch (...) {
    return CurrentQB5590Result();
  }
}

}  // namespace kova
