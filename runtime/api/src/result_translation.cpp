/*
 * Translates each back end's result codes into KOVA_RESULTs. Each Check function returns 0 when
 * its back end reports success and otherwise throws the KOVA_RESULT at the code's position in that
 * back end's own table. CheckBoardLibraryResult works one level lower, turning a plain integer
 * result into a QB3340 family code that it throws.
 */
#include <array>
#include <cstddef>

#include "kova/runtime/result_codes.h"

namespace kova {
namespace {

// Every code of a back end's enum has a row; anything past the end can only
// come from a faulty back end and is reported as an unknown error.
template <std::size_t N>
[[noreturn]] void ThrowTranslated(const std::array<KOVA_RESULT, N>& table, std::uint32_t result) {
  // Example: QB3340 code 6 throws KOVA_RESULT_NO_BOARD, and code 17 or above throws
  // KOVA_RESULT_UNKNOWN_ERROR.
  throw result < N ? table[result] : KOVA_RESULT_UNKNOWN_ERROR;
}

}  // namespace

std::uint32_t CheckQB3340Result(std::uint32_t result) {
  // Row i is what QB3340 code i becomes, so a new back-end code needs a row at its own position.
  static constexpr std::array<KOVA_RESULT, 17> kTable = {
      KOVA_RESULT_OK,
      KOVA_RESULT_INVALID_FUNC_PARAMETER,
      KOVA_RESULT_NO_LOAD_LIBRARY,
      KOVA_RESULT_MEMORY_ALLOCATION_ERROR,
      KOVA_RESULT_MODEL_LOADING_ERROR,
      KOVA_RESULT_INVALID_MODEL,
      KOVA_RESULT_NO_BOARD,
      KOVA_RESULT_BOARD_RESET_ERROR,
      KOVA_RESULT_FILE_LOADING_ERROR,
      KOVA_RESULT_BOARD_SYNC_ERROR,
      KOVA_RESULT_BOARD_MEMORY_ALLOCATION_ERROR,
      KOVA_RESULT_NN_CREATION_ERROR,
      KOVA_RESULT_NN_LOADING_ERROR,
      KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR,
      KOVA_RESULT_NOT_INITIALIZED,
      KOVA_RESULT_UNKNOWN_ERROR,
      KOVA_RESULT_MODEL_IS_TOO_BIG,
  };
  if (result == KOVA_QB3340_OK) return 0;
  // ThrowTranslated never returns, so no return statement is needed after it.
  ThrowTranslated(kTable, result);
}

std::uint32_t CheckQB5590Result(std::uint32_t result) {
  // The same code can mean different things per family: code 3 is KOVA_RESULT_NO_BOARD here but
  // KOVA_RESULT_MEMORY_ALLOCATION_ERROR for QB3340.
  static constexpr std::array<KOVA_RESULT, 16> kTable = {
      KOVA_RESULT_OK,
      KOVA_RESULT_INVALID_FUNC_PARAMETER,
      KOVA_RESULT_NO_LOAD_LIBRARY,
      KOVA_RESULT_NO_BOARD,
      KOVA_RESULT_BOARD_RESET_ERROR,
      KOVA_RESULT_INIT_CODE_LOADING_ERROR,
      KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR,
      KOVA_RESULT_FILE_LOADING_ERROR,
      KOVA_RESULT_MEMORY_WRITE_ERROR,
      KOVA_RESULT_MEMORY_READ_ERROR,
      KOVA_RESULT_MEMORY_ALLOCATION_ERROR,
      KOVA_RESULT_MODEL_IS_TOO_BIG,
      KOVA_RESULT_NOT_INITIALIZED,
      KOVA_RESULT_MODEL_LOADING_ERROR,
      KOVA_RESULT_INCOMPLETE,
      KOVA_RESULT_UNKNOWN_ERROR,
  };
  if (result == KOVA_QB5590_OK) return 0;
  ThrowTranslated(kTable, result);
}

std::uint32_t CheckSimulatorResult(std::uint32_t result) {
  static constexpr std::array<KOVA_RESULT, 8> kTable = {
      KOVA_RESULT_OK,
      KOVA_RESULT_INVALID_FUNC_PARAMETER,
      KOVA_RESULT_MEMORY_ALLOCATION_ERROR,
      KOVA_RESULT_MODEL_IS_TOO_BIG,
      KOVA_RESULT_NOT_INITIALIZED,
      KOVA_RESULT_MODEL_LOADING_ERROR,
      KOVA_RESULT_INCOMPLETE,
      KOVA_RESULT_UNKNOWN_ERROR,
  };
  if (result == KOVA_SIMULATOR_OK) return 0;
  ThrowTranslated(kTable, result);
}

std::int32_t CheckBoardLibraryResult(std::int32_t result) {
  // Only 0, 2 and 3 are told apart; every other value, negatives included, becomes an unknown
  // error. The throws carry the QB3340 family's own codes, not KOVA_RESULTs.
  switch (result) {
    case 0: return 0;
    case 2: throw KOVA_QB3340_BOARD_SYNC_ERROR;
    case 3: throw KOVA_QB3340_FILE_LOADING_ERROR;
    default: throw KOVA_QB3340_UNKNOWN_ERROR;
  }
}

}  // namespace kova
