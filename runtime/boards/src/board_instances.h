#pragma once

// What the board families do alike with their back-end instances: create
// one for a board access library and destroy it.

#include <cstdint>

#include "kova/handle_registry.h"
#include "kova/runtime/result_codes.h"

namespace kova {

// The family's own codes for what goes wrong alike in both families.
template <typename Result>
struct FamilyCodes {
  Result invalid_argument;
  Result no_memory;
  Result no_library;
};

inline constexpr FamilyCodes<KOVA_QB5590_RESULT> kQB5590Codes = {
    KOVA_QB5590_INVALID_FUNC_PARAMETER, KOVA_QB5590_MEMORY_ALLOCATION_ERROR,
    KOVA_QB5590_NO_LOAD_LIBRARY};

// Registers an instance and writes its id before binding the library, so
// an instance whose library did not bind is still there for Destroy.
template <typename Instance, typename Result>
Result RegisterBoardInstance(HandleRegistry<Instance>& instances, const char* library,
                             std::uint32_t* id, const FamilyCodes<Result>& codes) noexcept {
  if (id == nullptr) return codes.invalid_argument;
  try {
    *id = instances.Create();
    const auto instance = instances.Find(*id);
    if (instance == nullptr) return codes.no_memory;
    return instance->library.Bind(library) ? Result{} : codes.no_library;
  } catch (...) {
    return codes.no_memory;
  }
}

// Id 0 and unknown ids are ignored; the instance frees its library.
template <typename Instance>
void DestroyBoardInstance(HandleRegistry<Instance>& instances, std::uint32_t id) noexcept {
  if (id == 0) return;
  try {
    instances.Destroy(id);
  } catch (...) {
    // Only the registry's lock can fail here, and there is no one to tell.
  }
}

}  // namespace kova
