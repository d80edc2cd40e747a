#pragma once

// Binding a board access library's functions by name. Each board family
// lists the functions it binds in one table, a row per function saying
// whether the library may lack it; one routine binds every family's table.

#include <stdexcept>

#include "kova/boards/dynamic_library.h"

namespace kova {

enum class SymbolNeed {
  kRequired,  // a library without it is refused
  kOptional,  // left null when the library lacks it
  kFallback,  // looked up only when the library lacks the row's `instead_of`, and then required
};

// The name, need and destination of one function in `Functions`, a struct
// of function pointers.
template <typename Functions>
struct BoardSymbol {
  const char* name;
  void (*store)(Functions& functions, void* address);
  SymbolNeed need;
  const char* instead_of = nullptr;
};

template <typename>
struct MemberPointer;
template <typename Class, typename Field>
struct MemberPointer<Field Class::*> {
  using Owner = Class;
  using Type = Field;
};

// Stores an address found by name in the function pointer `Member`.
template <auto Member>
void StoreSymbol(typename MemberPointer<decltype(Member)>::Owner& functions, void* address) {
  functions.*Member = reinterpret_cast<typename MemberPointer<decltype(Member)>::Type>(address);
}

// The row for the member of `Functions` that bears the function's own name,
// so that a name cannot end up in another function's pointer:
// KOVA_BOARD_SYMBOL(Functions, PL_GetBoardDesc, SymbolNeed::kFallback, "PL_GetBoardDescEx").
// clang-format off
#define KOVA_BOARD_SYMBOL(Functions, member, ...) \
  ::kova::BoardSymbol<Functions> { #member, &::kova::StoreSymbol<&Functions::member>, __VA_ARGS__ }
// clang-format on

// Throws std::runtime_error "Unable to find symbol: <name>" when the library
// lacks the function.
void* BindRequiredSymbol(const platform::DynamicLibrary& library, const char* name);

// The address of the row's function in a loaded library: null for a missing
// optional function and for a fallback that is not needed. Throws as
// BindRequiredSymbol when a function the row needs is missing.
void* FindBoardSymbol(const platform::DynamicLibrary& library, const char* name, SymbolNeed need,
                      const char* instead_of);

// A board access library and the functions bound from it by the table
// `Functions::kSymbols`.
template <typename Functions>
struct BoundLibrary {
  // Loads the library by its vendor name and binds the table's functions.
  // Returns false, holding nothing, when the library or a function it needs
  // is missing.
  bool Bind(const char* vendor_name);

  platform::DynamicLibrary module;
  Functions functions;
};

template <typename Functions>
bool BoundLibrary<Functions>::Bind(const char* vendor_name) {
  functions = {};
  if (vendor_name == nullptr || !module.Load(vendor_name)) return false;
  try {
    for (const BoardSymbol<Functions>& symbol : Functions::kSymbols) {
      symbol.store(functions, FindBoardSymbol(module, symbol.name, symbol.need, symbol.instead_of));
    }
  } catch (const std::runtime_error&) {
    // Pointers into a library that was freed again must not stay usable.
    module.Free();
    functions = {};
  }
  return module.IsLoaded();
}

}  // namespace kova
