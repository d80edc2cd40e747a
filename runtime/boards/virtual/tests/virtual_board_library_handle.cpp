/*
 * Opens a virtual board library by its full path under KOVA_VIRTUAL_BOARDS_DIR and binds its test
 * control and PL_* entry points into the handle's public pointers. Each missing library or symbol
 * records a non-fatal test failure and leaves that pointer null. Close drops the handle, and the
 * destructor calls it.
 */
#include "virtual_board_library_handle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace kova::testing {

namespace {

template <typename Function>
void Bind(void* module, const char* name, Function*& function) {
  // A symbol the library lacks leaves the pointer null; ADD_FAILURE lets the test go on.
  function = reinterpret_cast<Function*>(dlsym(module, name));
  if (function == nullptr) ADD_FAILURE() << "the virtual board library lacks " << name;
}

}  // namespace

std::string VirtualBoardLibraryHandle::PathOf(const std::string& file_name) {
  return std::string(KOVA_VIRTUAL_BOARDS_DIR) + "/" + file_name;
}

VirtualBoardLibraryHandle::VirtualBoardLibraryHandle(const std::string& file_name) {
  // RTLD_NOW resolves every symbol at open, so a broken library fails here; RTLD_LOCAL keeps its
  // symbols out of global lookup.
  module_ = dlopen(PathOf(file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    ADD_FAILURE() << "cannot open " << PathOf(file_name) << ": " << dlerror();
    // module_ stays null and every pointer stays null, so Close later does nothing.
    return;
  }
  VirtualBoardControlEntry* entry = nullptr;
  Bind(module_, VB_CONTROL_ENTRY, entry);
  // The control entry is called once, and only when it was found.
  if (entry != nullptr) control = entry();
  Bind(module_, "PL_GetBoardCount", GetBoardCount);
  Bind(module_, "PL_GetStmCount", GetStmCount);
  Bind(module_, "PL_GetBoardDesc", GetBoardDesc);
  Bind(module_, "PL_GetBoardDescEx", GetBoardDescEx);
  Bind(module_, "PL_ResetBoard", ResetBoard);
  Bind(module_, "PL_LoadInitCode", LoadInitCode);
  Bind(module_, "PL_CloseBoardDesc", CloseBoardDesc);
  Bind(module_, "PL_GetAccess", GetAccess);
  Bind(module_, "PL_CloseAccess", CloseAccess);
  Bind(module_, "PL_LoadProgram", LoadProgram);
  Bind(module_, "PL_ReadMemBlock", ReadMemBlock);
  Bind(module_, "PL_WriteMemBlock", WriteMemBlock);
  Bind(module_, "PL_GetStatus", GetStatus);
}

VirtualBoardLibraryHandle::~VirtualBoardLibraryHandle() { Close(); }

void VirtualBoardLibraryHandle::Close() {
  if (module_ != nullptr) dlclose(module_);
  // Nulling makes repeated calls harmless, such as the destructor's after a test's own Close.
  module_ = nullptr;
}

}  // namespace kova::testing
