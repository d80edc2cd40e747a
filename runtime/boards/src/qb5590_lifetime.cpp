// Creating and destroying QB5590-family back-end instances.

#include "board_instances.h"
#include "kova/boards/c_kova_qb5590.h"
#include "kova/runtime/qb5590_functions.h"

namespace kova {

HandleRegistry<C_KOVA_QB5590>& QB5590Instances() { return ProcessRegistry<C_KOVA_QB5590>(); }

}  // namespace kova

KOVA_QB5590_RESULT KOVA_QB5590_Create(const char* library, std::uint32_t* id) {
  return kova::RegisterBoardInstance(kova::QB5590Instances(), library, id, kova::kQB5590Codes);
}

// The board is released and the library freed before the instance goes, so
// that nothing is called in a library that is gone.
void KOVA_QB5590_Destroy(std::uint32_t id) noexcept {
  if (id == 0) return;
  try {
    if (const auto instance = kova::QB5590Instances().Find(id)) instance->FreeLibrary();
  } catch (...) {
    // Only the registry's lock can fail here, and there is no one to tell.
  }
  kova::DestroyBoardInstance(kova::QB5590Instances(), id);
}
