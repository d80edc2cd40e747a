/*
 * Supplies the two fallback codes used when translating the exception being handled.
 */
#include "exception_result.h"

namespace kova {

KOVA_RESULT CurrentExceptionResult() noexcept {
  return CodeOfCurrentException(KOVA_RESULT_MEMORY_ALLOCATION_ERROR, KOVA_RESULT_UNKNOWN_ERROR);
}

}  // namespace kova
