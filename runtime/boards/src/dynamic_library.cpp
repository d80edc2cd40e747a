#include "kova/boards/dynamic_library.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace kova::platform {

namespace {

// Loads and unloads take turns. The system's loader orders them already,
// under a lock of its own: a library that the last holder unloads (its
// statics destroyed) and another thread loads again (its statics built
// anew, often at the same addresses) is never both at once. But a thread
// checker sees neither that lock nor the unmapping of the unloaded copy,
// and reports the two as racing; under this lock it sees the order.
constinit std::mutex loading;

}  // namespace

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
  const std::string file_name = SharedLibraryFileName(vendor_name);
  const std::lock_guard lock(loading);
  // Every symbol is resolved now, so a broken library fails here rather than
  // in the middle of talking to a board.
  handle_ = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  return IsLoaded();
}

void* DynamicLibrary::FindSymbol(const char* name) const {
  return IsLoaded() ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Free() noexcept {
  if (handle_ == nullptr) return;
  const std::lock_guard lock(loading);
  dlclose(std::exchange(handle_, nullptr));
}

}  // namespace kova::platform
