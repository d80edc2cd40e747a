#pragma once

// A QB3340-family board's access library and the functions bound from it.

#include <array>

#include "kova/boards/board_access_library.h"
#include "kova/boards/symbol_binding.h"

namespace kova {

struct QB3340BoardFunctions {
  // PL_GetStmCount and PL_GetBoardDescEx may be missing; PL_GetBoardDesc is
  // bound only without PL_GetBoardDescEx (boards are otherwise opened by
  // serial number).
  static const std::array<BoardSymbol<QB3340BoardFunctions>, 16> kSymbols;

  pl::GetBoardCount* PL_GetBoardCount = nullptr;
  pl::GetStmCount* PL_GetStmCount = nullptr;
  pl::GetBoardDesc* PL_GetBoardDesc = nullptr;
  pl::GetBoardDescEx* PL_GetBoardDescEx = nullptr;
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

using BoardLibrary = BoundLibrary<QB3340BoardFunctions>;

}  // namespace kova
