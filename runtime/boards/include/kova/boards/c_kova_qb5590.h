#pragma once

// One QB5590-family back-end instance, reached by the runtime through the
// flat KOVA_QB5590_* functions on its id.

#include <array>

#include "kova/boards/board_access_library.h"
#include "kova/boards/symbol_binding.h"
#include "kova/handle_registry.h"

namespace kova {

// The functions a QB5590-family board needs; all of them are required.
struct QB5590BoardFunctions {
  static const std::array<BoardSymbol<QB5590BoardFunctions>, 10> kSymbols;

  pl::CloseAccess* PL_CloseAccess = nullptr;
  pl::CloseBoardDesc* PL_CloseBoardDesc = nullptr;
  pl::GetClusterCoreAccess* PL_GetAccess = nullptr;
  pl::GetBoardCount* PL_GetBoardCount = nullptr;
  pl::GetBoardDesc* PL_GetBoardDesc = nullptr;
  pl::LoadInitCode* PL_LoadInitCode = nullptr;
  pl::LoadProgram* PL_LoadProgram = nullptr;
  pl::ReadMemBlock* PL_ReadMemBlock = nullptr;
  pl::ResetBoard* PL_ResetBoard = nullptr;
  pl::WriteMemBlock* PL_WriteMemBlock = nullptr;
};

}  // namespace kova

class C_KOVA_QB5590 {
 public:
  virtual ~C_KOVA_QB5590() = default;

  // Loads the library and binds every function of QB5590BoardFunctions.
  // Returns false, holding nothing, when the library or one of them is
  // missing.
  bool BindLibrary(const char* vendor_name) { return library.Bind(vendor_name); }

  kova::BoundLibrary<kova::QB5590BoardFunctions> library;
};

namespace kova {

HandleRegistry<C_KOVA_QB5590>& QB5590Instances();

}  // namespace kova
