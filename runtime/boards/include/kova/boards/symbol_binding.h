#pragma once

// Binding a board access library's functions by name.

#include <stdexcept>
#include <string>

#include "kova/boards/dynamic_library.h"

namespace kova {

template <typename Function>
void BindOptionalSymbol(const platform::DynamicLibrary& library, const char* name,
                        Function*& function) {
  function = reinterpret_cast<Function*>(library.FindSymbol(name));
}

// Throws std::runtime_error when the library lacks the function.
template <typename Function>
void BindRequiredSymbol(const platform::DynamicLibrary& library, const char* name,
                        Function*& function) {
  BindOptionalSymbol(library, name, function);
  if (function == nullptr) throw std::runtime_error(std::string("Unable to find symbol: ") + name);
}

// Loads the library and runs `bind_all`, which binds its functions; when a
// required one is missing the library is freed again. Returns whether it
// stays loaded.
template <typename BindAll>
bool LoadAndBind(platform::DynamicLibrary& library, const char* vendor_name, BindAll&& bind_all) {
  if (vendor_name == nullptr || !library.Load(vendor_name)) return false;
  try {
    bind_all();
  } catch (const std::runtime_error&) {
    library.Free();
  }
  return library.IsLoaded();
}

}  // namespace kova
