#pragma once

#include <string>

#include "kova/boards/board_access_library.h"
#include "kova/virtual_board_control.h"

namespace kova::testing {

// A virtual board library that a test opens itself (from the build's
// virtual board folder, no search path), with its PL_* functions of the
// QB5590 family and its test control bound. The test's own handle keeps
// the library and its boards alive whatever the runtime loads and frees.
class VirtualBoardLibraryHandle {
 public:
  // Fails the test (and leaves every function null) when the library or a
  // function is missing.
  explicit VirtualBoardLibraryHandle(const std::string& file_name = "libqb5590load.so");
  ~VirtualBoardLibraryHandle();
  VirtualBoardLibraryHandle(const VirtualBoardLibraryHandle&) = delete;
  VirtualBoardLibraryHandle& operator=(const VirtualBoardLibraryHandle&) = delete;

  // Gives up this handle now (the library unloads unless someone else
  // holds it).
  void Close();
  static std::string PathOf(const std::string& file_name);

  const VirtualBoardControl* control = nullptr;
  pl::GetBoardCount* GetBoardCount = nullptr;
  pl::GetStmCount* GetStmCount = nullptr;
  pl::GetBoardDesc* GetBoardDesc = nullptr;
  pl::GetBoardDescEx* GetBoardDescEx = nullptr;
  pl::ResetBoard* ResetBoard = nullptr;
  pl::LoadInitCode* LoadInitCode = nullptr;
  pl::CloseBoardDesc* CloseBoardDesc = nullptr;
  pl::GetClusterCoreAccess* GetAccess = nullptr;
  pl::CloseAccess* CloseAccess = nullptr;
  pl::LoadProgram* LoadProgram = nullptr;
  pl::ReadMemBlock* ReadMemBlock = nullptr;
  pl::WriteMemBlock* WriteMemBlock = nullptr;
  pl::GetStatus* GetStatus = nullptr;

 private:
  void* module_ = nullptr;
};

}  // namespace kova::testing
