#pragma once

// Loading a shared library by name and finding its functions by name.

#include <string>
#include <string_view>

namespace kova::platform {

// The file that stands for a board vendor's library name here: "X.dll" is
// "libX.so".
std::string SharedLibraryFileName(std::string_view vendor_name);

// Owns one loaded library; frees it when destroyed.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Free(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library by its vendor name through the platform's usual search
  // order (no directory of ours is added), freeing any loaded before.
  // Returns whether it is loaded.
  bool Load(std::string_view vendor_name);
  bool IsLoaded() const { return handle_ != nullptr; }
  // The named function, or null when the library lacks it or is not loaded.
  void* FindSymbol(const char* name) const;
  void Free() noexcept;

 private:
  void* handle_ = nullptr;
};

}  // namespace kova::platform
