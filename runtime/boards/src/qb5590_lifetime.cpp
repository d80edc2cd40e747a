// Creating and destroying QB5590-family back-end instances.

#include "kova/boards/c_kova_qb5590.h"
#include "kova/runtime/qb5590_functions.h"

namespace kova {

HandleRegistry<C_KOVA_QB5590>& QB5590Instances() { return ProcessRegistry<C_KOVA_QB5590>(); }

}  // namespace kova

KOVA_QB5590_RESULT KOVA_QB5590_Create(const char* library, std::uint32_t* id) {
  if (id == nullptr) return KOVA_QB5590_INVALID_FUNC_PARAMETER;
  *id = kova::QB5590Instances().Create();
  const auto instance = kova::QB5590Instances().Find(*id);
  if (instance == nullptr) return KOVA_QB5590_MEMORY_ALLOCATION_ERROR;
  if (!instance->BindLibrary(library)) return KOVA_QB5590_NO_LOAD_LIBRARY;
  // Nothing here drives a board yet: the board handshakes and programs are
  // still to come. Until then a library that binds is given back and the
  // instance answers as one whose library did not bind.
  instance->functions = {};
  instance->module.Free();
  return KOVA_QB5590_NO_LOAD_LIBRARY;
}

void KOVA_QB5590_Destroy(std::uint32_t id) noexcept {
  if (id == 0) return;
  try {
    kova::QB5590Instances().Destroy(id);  // the instance frees its library
  } catch (...) {
    // Only the registry's lock can fail here, and there is no one to tell.
  }
}
