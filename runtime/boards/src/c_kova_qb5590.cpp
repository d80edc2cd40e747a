#include "kova/boards/c_kova_qb5590.h"

namespace kova {

namespace {
using Functions = QB5590BoardFunctions;
}  // namespace

// In the order the functions are looked up.
const std::array<BoardSymbol<QB5590BoardFunctions>, 10> QB5590BoardFunctions::kSymbols = {{
    KOVA_BOARD_SYMBOL(Functions, PL_CloseAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_CloseBoardDesc, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_GetAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_GetBoardCount, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_GetBoardDesc, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_LoadInitCode, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_LoadProgram, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_ReadMemBlock, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_ResetBoard, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(Functions, PL_WriteMemBlock, SymbolNeed::kRequired),
}};

}  // namespace kova
