#include "kova/boards/c_kova_qb5590.h"

#include "kova/boards/symbol_binding.h"

bool C_KOVA_QB5590::BindLibrary(const char* vendor_name) {
  functions = {};
  const bool bound = kova::LoadAndBind(module, vendor_name, [this] {
    using kova::BindRequiredSymbol;
    BindRequiredSymbol(module, "PL_CloseAccess", functions.PL_CloseAccess);
    BindRequiredSymbol(module, "PL_CloseBoardDesc", functions.PL_CloseBoardDesc);
    BindRequiredSymbol(module, "PL_GetAccess", functions.PL_GetAccess);
    BindRequiredSymbol(module, "PL_GetBoardCount", functions.PL_GetBoardCount);
    BindRequiredSymbol(module, "PL_GetBoardDesc", functions.PL_GetBoardDesc);
    BindRequiredSymbol(module, "PL_LoadInitCode", functions.PL_LoadInitCode);
    BindRequiredSymbol(module, "PL_LoadProgram", functions.PL_LoadProgram);
    BindRequiredSymbol(module, "PL_ReadMemBlock", functions.PL_ReadMemBlock);
    BindRequiredSymbol(module, "PL_ResetBoard", functions.PL_ResetBoard);
    BindRequiredSymbol(module, "PL_WriteMemBlock", functions.PL_WriteMemBlock);
  });
  // Pointers into a library that was freed again must not stay usable.
  if (!bound) functions = {};
  return bound;
}
