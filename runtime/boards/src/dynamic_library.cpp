#include "kova/boards/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace kova::platform {

std::string SharedLibraryFileName(std::string_view vendor_name) {
  constexpr std::string_view kVendorSuffix = ".dll";
  if (vendor_name.ends_with(kVendorSuffix)) vendor_name.remove_suffix(kVendorSuffix.size());
  return "lib" + std::string(vendor_name) + ".so";
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool DynamicLibrary::Load(std::string_view vendor_name) {
  Free();
  // Every symbol is resolved now, so a broken library fails here rather than
  // in the middle of talking to a board.
  handle_ = dlopen(SharedLibraryFileName(vendor_name).c_str(), RTLD_NOW | RTLD_LOCAL);
  return IsLoaded();
}

void* DynamicLibrary::FindSymbol(const char* name) const {
  return IsLoaded() ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Free() noexcept {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace kova::platform
