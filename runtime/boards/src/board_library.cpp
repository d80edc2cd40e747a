#include "kova/boards/board_library.h"

#include "kova/boards/symbol_binding.h"

namespace kova {

bool BoardLibrary::Bind(const char* vendor_name) {
  *this = BoardLibrary{};
  const bool bound = LoadAndBind(module, vendor_name, [this] {
    BindRequiredSymbol(module, "PL_CloseAccess", PL_CloseAccess);
    BindRequiredSymbol(module, "PL_CloseBoardDesc", PL_CloseBoardDesc);
    BindRequiredSymbol(module, "PL_GetAccess", PL_GetAccess);
    BindRequiredSymbol(module, "PL_GetBoardCount", PL_GetBoardCount);
    BindOptionalSymbol(module, "PL_GetStmCount", PL_GetStmCount);
    BindOptionalSymbol(module, "PL_GetBoardDescEx", PL_GetBoardDescEx);
    if (PL_GetBoardDescEx == nullptr) BindRequiredSymbol(module, "PL_GetBoardDesc", PL_GetBoardDesc);
    BindRequiredSymbol(module, "PL_GetStatus", PL_GetStatus);
    BindRequiredSymbol(module, "PL_LoadInitCode", PL_LoadInitCode);
    BindRequiredSymbol(module, "PL_LoadProgram", PL_LoadProgram);
    BindRequiredSymbol(module, "PL_ReadMemBlock", PL_ReadMemBlock);
    BindRequiredSymbol(module, "PL_ResetBoard", PL_ResetBoard);
    BindRequiredSymbol(module, "PL_SetTimeout", PL_SetTimeout);
    BindRequiredSymbol(module, "PL_Sync", PL_Sync);
    BindRequiredSymbol(module, "PL_SyncArray", PL_SyncArray);
    BindRequiredSymbol(module, "PL_WriteMemBlock", PL_WriteMemBlock);
  });
  // Pointers into a library that was freed again must not stay usable.
  if (!bound) *this = BoardLibrary{};
  return bound;
}

}  // namespace kova
