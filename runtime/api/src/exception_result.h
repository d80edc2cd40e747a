#pragma once

#include "kova.h"
#include "kova/exception_codes.h"

namespace kova {

// The result that the exception now being handled stands for: a thrown
// KOVA_RESULT as it is, exhausted memory as KOVA_RESULT_MEMORY_ALLOCATION_ERROR
// and anything else as KOVA_RESULT_UNKNOWN_ERROR. Call only inside a handler.
KOVA_RESULT CurrentExceptionResult() noexcept;

// Runs `body`, answering 0 or the result of whatever it threw, so that no
// exception leaves the library.
template <typename Body>
KOVA_RESULT ResultOf(Body&& body) noexcept {
  return CodeOf(body, KOVA_RESULT_MEMORY_ALLOCATION_ERROR, KOVA_RESULT_UNKNOWN_ERROR);
}

}  // namespace kova
