/*
 * Resolves named functions in a loaded board library under one of three needs. A required function
 * throws runtime_error naming the symbol when absent. An optional one may come back null. A
 * fallback is bound, as required, only when the function it stands in for is missing.
 */
#include "kova/boards/symbol_binding.h"

#include <string>

namespace kova {

void* BindRequiredSymbol(const platform::DynamicLibrary& library, const char* name) {
  void* address = library.FindSymbol(name);
  if (address == nullptr) throw std::runtime_error(std::string("Unable to find symbol: ") + name);
  return address;
}

void* FindBoardSymbol(const platform::DynamicLibrary& library, const char* name, SymbolNeed need,
                      const char* instead_of) {
  switch (need) {
    case SymbolNeed::kRequired: return BindRequiredSymbol(library, name);
    case SymbolNeed::kOptional: return library.FindSymbol(name);
    case SymbolNeed::kFallback:
      if (library.FindSymbol(instead_of) != nullptr) return nullptr;
      return BindRequiredSymbol(library, name);
  }
  return nullptr;
}

}  // namespace kova
