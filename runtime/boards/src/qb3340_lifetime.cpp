// Creating and destroying QB3340-family back-end instances.

#include "kova/boards/c_kova_qb3340.h"
#include "kova/runtime/qb3340_functions.h"

namespace kova {

HandleRegistry<C_KOVA_QB3340>& QB3340Instances() { return ProcessRegistry<C_KOVA_QB3340>(); }

}  // namespace kova

KOVA_QB3340_RESULT KOVA_QB3340_Create(const char* library, std::uint32_t* id) {
  if (id == nullptr) return KOVA_QB3340_INVALID_FUNC_PARAMETER;
  *id = kova::QB3340Instances().Create();
  const auto instance = kova::QB3340Instances().Find(*id);
  if (instance == nullptr) return KOVA_QB3340_MEMORY_ALLOCATION_ERROR;
  if (!instance->library.Bind(library)) return KOVA_QB3340_NO_LOAD_LIBRARY;
  // Nothing here drives a board yet: the board object and its programs are
  // still to come. Until then a library that binds is given back and the
  // instance answers as one whose library did not bind.
  instance->library = {};
  return KOVA_QB3340_NO_LOAD_LIBRARY;
}

void KOVA_QB3340_Destroy(std::uint32_t id) noexcept {
  if (id == 0) return;
  try {
    kova::QB3340Instances().Destroy(id);  // the instance frees its library
  } catch (...) {
    // Only the registry's lock can fail here, and there is no one to tell.
  }
}
