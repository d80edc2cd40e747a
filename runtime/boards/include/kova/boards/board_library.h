#pragma once

// A QB3340-family board's access library and the functions bound from it.

#include <cstdint>
#include <vector>

#include "kova/boards/board_access_library.h"
#include "kova/boards/dynamic_library.h"

namespace kova {

struct BoardLibrary {
  // Loads the library and binds its functions; PL_GetStmCount and
  // PL_GetBoardDescEx may be missing, and PL_GetBoardDesc is needed only
  // without PL_GetBoardDescEx (boards are then opened by serial number).
  // Returns false, holding nothing, when the library or a function it needs
  // is missing.
  bool Bind(const char* vendor_name);

  platform::DynamicLibrary module;
  pl::GetBoardCount* PL_GetBoardCount = nullptr;
  pl::GetStmCount* PL_GetStmCount = nullptr;
  pl::GetBoardDesc* PL_GetBoardDesc = nullptr;
  pl::GetBoardDescEx* PL_GetBoardDescEx = nullptr;
  std::vector<std::uint32_t> serial_numbers;  // filled when the boards are counted
  pl::CloseAccess* PL_CloseAccess = nullptr;
  pl::CloseBoardDesc* PL_CloseBoardDesc = nullptr;
  pl::GetCoreAccess* PL_GetAccess = nullptr;
  pl::GetStatus* PL_GetStatus = nullptr;
  pl::LoadInitCode* PL_LoadInitCode = nullptr;
  pl::LoadProgram* PL_LoadProgram = nullptr;
  pl::ReadMemBlock* PL_ReadMemBlock = nullptr;
  pl::ResetBoard* PL_ResetBoard = nullptr;
  pl::SetTimeout* PL_SetTimeout = nullptr;
  pl::Sync* PL_Sync = nullptr;
  pl::SyncArray* PL_SyncArray = nullptr;
  pl::WriteMemBlock* PL_WriteMemBlock = nullptr;
};

}  // namespace kova
