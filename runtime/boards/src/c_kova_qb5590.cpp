// The QB5590-family board itself: binding its library, opening the board,
// access to its processors, uploading programs, memory transfers, and
// closing it all again.

#include "kova/boards/c_kova_qb5590.h"

#include <limits>
#include <vector>

#include "kova/boards/embedded_images.h"
#include "qb5590_results.h"

namespace kova {

namespace {
using QB5590Functions = QB5590BoardFunctions;

// The largest value that fits the library's 32-bit address, size and count arguments. Anything
// above it is refused before a narrowing cast, so a 64-bit value such as 2^32 can never wrap to 0
// and reach the board.
constexpr std::uint64_t kMaxTransfer = std::numeric_limits<std::uint32_t>::max();
}  // namespace

// In the order the functions are looked up.
const std::array<BoardSymbol<QB5590BoardFunctions>, 10> QB5590BoardFunctions::kSymbols = {{
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_CloseAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_CloseBoardDesc, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_GetAccess, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_GetBoardCount, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_GetBoardDesc, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_LoadInitCode, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_LoadProgram, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_ReadMemBlock, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_ResetBoard, SymbolNeed::kRequired),
    KOVA_BOARD_SYMBOL(QB5590Functions, PL_WriteMemBlock, SymbolNeed::kRequired),
}};

// The handle is cleared in every case, so a second Close, or a Close after the library was freed,
// calls nothing.
void CoreAccess::Close() noexcept {
  // A library that was freed has its functions cleared: nothing is called.
  if (IsOpen() && functions->PL_CloseAccess != nullptr) functions->PL_CloseAccess(handle);
  handle = nullptr;
}

// Uploads the single QB5590 program whose file name matches. No match, two matches, a size beyond
// 32 bits or a closed access all answer FILE_LOADING_ERROR without calling the library, and so
// does any nonzero answer from PL_LoadProgram.
KOVA_QB5590_RESULT LoadEmbeddedProgram(const CoreAccess& access, std::string_view name) {
  const std::vector<EmbeddedImage> found = FindEmbeddedImages(QB5590EmbeddedImages(), name);
  if (found.size() != 1 || found.front().size > kMaxTransfer || !access.IsOpen()) {
    return KOVA_QB5590_FILE_LOADING_ERROR;
  }
  const auto bytes = static_cast<std::uint32_t>(found.front().size);
  if (access.functions->PL_LoadProgram(access.handle, found.front().data, bytes) != 0) {
    return KOVA_QB5590_FILE_LOADING_ERROR;
  }
  return KOVA_QB5590_OK;
}

}  // namespace kova

// Closes every access and the board while the library's functions are still bound.
C_KOVA_QB5590::~C_KOVA_QB5590() { Release(); }

// Release must come first, because closing accesses and the board calls into the library. The
// table is cleared afterwards, and accesses point at this same table, so any later
// CoreAccess::Close or CloseBoard finds null functions and skips them.
void C_KOVA_QB5590::FreeLibrary() noexcept {
  Release();
  library.module.Free();
  library.functions = {};
}

// The library's own return value is ignored: a call that writes nothing leaves the count at 0.
KOVA_QB5590_RESULT C_KOVA_QB5590::GetBoardCount(std::uint32_t* count) noexcept {
  if (count == nullptr) return KOVA_QB5590_INVALID_FUNC_PARAMETER;
  if (!HasLibrary()) return KOVA_QB5590_NO_LOAD_LIBRARY;
  // A library that fails to count has found no board.
  std::uint32_t found = 0;
  Functions().PL_GetBoardCount(&found);
  *count = found;
  return KOVA_QB5590_OK;
}

// Failures are thrown as result codes. With a count of 2, boards 0 and 1 open, and board_number 2
// throws NO_BOARD without ever calling PL_GetBoardDesc.
void C_KOVA_QB5590::OpenBoard(std::uint32_t board_number) {
  if (!HasLibrary()) throw KOVA_QB5590_NO_LOAD_LIBRARY;
  // Accesses belong to the board they were opened on.
  Release();
  std::uint32_t count = 0;
  Functions().PL_GetBoardCount(&count);
  kova::pl::BoardHandle opened = nullptr;
  // A descriptor the library refused to open is none of ours to close.
  if (board_number >= count || Functions().PL_GetBoardDesc(board_number, &opened) != 0) {
    throw KOVA_QB5590_NO_BOARD;
  }
  // The board is stored before the reset, so the failure paths below can close it through
  // CloseBoard, which leaves board null.
  board = opened;
  if (Functions().PL_ResetBoard(board) != 0) {
    CloseBoard();
    throw KOVA_QB5590_BOARD_RESET_ERROR;
  }
  // Init code is loaded only onto a board that has reset successfully.
  if (Functions().PL_LoadInitCode(board) != 0) {
    CloseBoard();
    throw KOVA_QB5590_INIT_CODE_LOADING_ERROR;
  }
}

void C_KOVA_QB5590::CloseBoard() noexcept {
  if (board != nullptr && Functions().PL_CloseBoardDesc != nullptr) {
    Functions().PL_CloseBoardDesc(board);
  }
  board = nullptr;
}

// Whatever the access held is closed first, so reusing an access cannot leave a handle open. On
// failure the access stays closed. On success it keeps a pointer to this instance's function
// table.
void C_KOVA_QB5590::OpenAccess(kova::CoreAccess& access, std::uint32_t cluster,
                               std::uint32_t core) {
  access.Close();
  const kova::pl::CoreSelector selector{core, cluster};
  kova::pl::AccessHandle opened = nullptr;
  if (Functions().PL_GetAccess(board, &selector, &opened) != 0) {
    throw KOVA_QB5590_CORE_HANDLE_RETRIEVAL_ERROR;
  }
  access = {opened, &Functions()};
}

// The failure code to throw is the caller's choice. A zero count returns before the address is
// checked. The count is in 32-bit words, and the address and the count may each be at most 2^32 -
// 1.
void C_KOVA_QB5590::Write(const kova::CoreAccess& access, std::uint64_t address, const void* words,
                          std::uint64_t count, KOVA_QB5590_RESULT failure) const {
  if (count == 0) return;
  if (address > kova::kMaxTransfer || count > kova::kMaxTransfer) throw failure;
  if (Functions().PL_WriteMemBlock(access.handle, static_cast<const std::uint32_t*>(words),
                                   static_cast<std::uint32_t>(address),
                                   static_cast<std::uint32_t>(count)) != 0) {
    throw failure;
  }
}

// Read mirrors Write and shares its checks.
void C_KOVA_QB5590::Read(const kova::CoreAccess& access, std::uint64_t address, void* words,
                         std::uint64_t count, KOVA_QB5590_RESULT failure) const {
  if (count == 0) return;
  if (address > kova::kMaxTransfer || count > kova::kMaxTransfer) throw failure;
  if (Functions().PL_ReadMemBlock(access.handle, static_cast<std::uint32_t*>(words),
                                  static_cast<std::uint32_t>(address),
                                  static_cast<std::uint32_t>(count)) != 0) {
    throw failure;
  }
}

// QB5590ResultOf turns a thrown code into the returned result. The board opened here stays open
// afterwards; only the access is closed.
KOVA_QB5590_RESULT C_KOVA_QB5590::Blink(std::uint32_t board_number) noexcept {
  return kova::QB5590ResultOf([&] {
    OpenBoard(board_number);
    // The blink program needs no access once it runs: the access is closed
    // whether it loaded or not.
    kova::CoreAccess blink;
    try {
      // The blink program is loaded through cluster 0, core 0.
      OpenAccess(blink, 0, 0);
      kova::ThrowIfFailed(kova::LoadEmbeddedProgram(blink, "blink_tzb.abs"));
    } catch (...) {
      blink.Close();
      throw;
    }
    blink.Close();
  });
}

// Each cluster's core accesses are closed, then its CPU access, and only after all of them the
// board they were opened on.
void C_KOVA_QB5590::Release() noexcept {
  for (std::uint32_t cluster = 0; cluster < kova::CLUSTERS; ++cluster) {
    for (kova::CoreAccess& core : core_access[cluster]) core.Close();
    cpu_access[cluster].Close();
  }
  CloseBoard();
}
