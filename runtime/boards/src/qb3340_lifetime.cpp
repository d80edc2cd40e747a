// Creating and destroying QB3340-family back-end instances.

#include "board_instances.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/runtime/qb3340_functions.h"

namespace kova {

HandleRegistry<C_KOVA_QB3340>& QB3340Instances() { return ProcessRegistry<C_KOVA_QB3340>(); }

}  // namespace kova

KOVA_QB3340_RESULT KOVA_QB3340_Create(const char* library, std::uint32_t* id) {
  return kova::CreateBoardInstance(kova::QB3340Instances(), library, id, kova::kQB3340Codes);
}

void KOVA_QB3340_Destroy(std::uint32_t id) noexcept {
  kova::DestroyBoardInstance(kova::QB3340Instances(), id);
}
