#include "kova/boards/board_library.h"

namespace kova {

namespace {
using QB3340Functions = QB3340BoardFunctions;
}  // namespace

// In the order the functions are looked up.
const std::array<BoardSymbol<QB3340BoardFunctions>, 16> QB3340BoardFunctions::kSymbols = {{
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_CloseAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_CloseBoardDesc, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetBoardCount, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetStmCount, SymbolNeed::kOptional),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetBoardDescEx, SymbolNeed::kOptional),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetBoardDesc, SymbolNeed::kFallback, "PL_GetBoardDescEx"),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_GetStatus, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_LoadInitCode, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_LoadProgram, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_ReadMemBlock, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_ResetBoard, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_SetTimeout, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_Sync, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_SyncArray, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB3340Functions, PL_WriteMemBlock, SymbolNeed::kRequired),
}};

}  // namespace kova
