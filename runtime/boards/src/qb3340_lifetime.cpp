// Creating and destroying QB3340-family back-end instances.

#include <new>

#include "board_instances.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/runtime/qb3340_functions.h"
#include "qb3340_engine_switch.h"

namespace kova {

HandleRegistry<C_KOVA_QB3340>& QB3340Instances() { return ProcessRegistry<C_KOVA_QB3340>(); }

}  // namespace kova

// The instance is registered and its id written before the library is
// bound, so one whose library did not bind is still there for Destroy. The
// emulated engine needs no library.
KOVA_QB3340_RESULT KOVA_QB3340_Create(const char* library, std::uint32_t* id) {
  if (id == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  try {
    *id = kova::QB3340Instances().Create();
    const auto instance = kova::QB3340Instances().Find(*id);
    if (instance == nullptr) return KOVA_QB3340_MEMORY_ALLOCATION_ERROR;
    if (kova::use_board && !instance->board.BindLibrary(library)) {
      return KOVA_QB3340_NO_LOAD_LIBRARY;
    }
    return KOVA_QB3340_OK;
  } catch (const std::bad_alloc&) {
    return KOVA_QB3340_MEMORY_ALLOCATION_ERROR;
  } catch (...) {
    return KOVA_QB3340_UNKNOWN_ERROR;
  }
}

// The instance releases itself (stopping the board program) before its
// board closes and its library is freed.
void KOVA_QB3340_Destroy(std::uint32_t id) noexcept {
  kova::DestroyBoardInstance(kova::QB3340Instances(), id);
}
