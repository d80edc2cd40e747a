#pragma once

// What both board families do alike with their back-end instances: create
// one for a board access library, destroy it, and answer for it while no
// board is driven.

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
Result CreateBoardInstance(HandleRegistry<Instance>& instances, const char* library,
                           std::uint32_t* id, const FamilyCodes<Result>& codes) {
  if (id == nullptr) return codes.invalid_argument;
  *id = instances.Create();
  const auto instance = instances.Find(*id);
  if (instance == nullptr) return codes.no_memory;
  if (!instance->library.Bind(library)) return codes.no_library;
  // Nothing here drives a board of either family yet: the boards' programs
  // and the handshakes with them are still to come. Until then a library
  // that binds is given back and the instance answers as one whose library
  // did not bind.
  instance->library = {};
  return codes.no_library;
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

// What every board operation answers while no instance keeps a library.
template <typename Result, typename Instance>
Result AnswerWithoutLibrary(const HandleRegistry<Instance>& instances, std::uint32_t id,
                            const FamilyCodes<Result>& codes) {
  return instances.Find(id) == nullptr ? codes.invalid_argument : codes.no_library;
}

}  // namespace kova
