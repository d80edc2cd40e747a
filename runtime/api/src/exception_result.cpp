#include "exception_result.h"

#include <new>

namespace kova {

KOVA_RESULT CurrentExceptionResult() noexcept {
  try {
    throw;
  } catch (KOVA_RESULT result) {
    return result;
  } catch (const std::bad_alloc&) {
    return KOVA_RESULT_MEMORY_ALLOCATION_ERROR;
  } catch (...) {
    return KOVA_RESULT_UNKNOWN_ERROR;
  }
}

}  // namespace kova
