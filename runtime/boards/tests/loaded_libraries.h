#pragma once

#include <dlfcn.h>

// Whether the process holds the library now, without loading it.
inline bool IsLoaded(const char* file_name) {
  void* handle = dlopen(file_name, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}
