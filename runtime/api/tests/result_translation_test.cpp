/*
 * Checks how each back-end family's result codes become runtime KOVA_RESULT values. A nonzero code
 * makes kova::CheckQB3340Result, CheckQB5590Result or CheckSimulatorResult throw the matching
 * KOVA_RESULT, zero comes back as 0, and a code past a family's range becomes
 * KOVA_RESULT_UNKNOWN_ERROR. A further test follows board-library results through
 * CheckBoardLibraryResult, which throws a QB3340 code, and then through the QB3340 check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "kova/runtime/result_codes.h"

namespace {

// The KOVA_RESULT a check throws, or nothing when it returns.
std::optional<KOVA_RESULT> Thrown(const std::function<void()>& check) {
  // Only a thrown KOVA_RESULT is caught; any other exception escapes Thrown and fails the test as
  // an error rather than as a mismatch.
  try {
    check();
  } catch (KOVA_RESULT result) {
    return result;
  }
  return std::nullopt;
}

// One row of the table: the check under test, the family code fed to it and the runtime result it
// must throw; family only labels failures.
struct Translation {
  const char* family;
  std::uint32_t (*check)(std::uint32_t);
  std::uint32_t code;
  KOVA_RESULT expected;
};

TEST(ResultTranslation, FamilyCodesBecomeRuntimeResults) {
  const Translation cases[] = {
      {"QB3340", kova::CheckQB3340Result, KOVA_QB3340_NO_BOARD, KOVA_RESULT_NO_BOARD},
      {"QB3340", kova::CheckQB3340Result, KOVA_QB3340_MEMORY_ALLOCATION_ERROR,
       KOVA_RESULT_MEMORY_ALLOCATION_ERROR},
      {"QB3340", kova::CheckQB3340Result, KOVA_QB3340_NOT_INITIALIZED, KOVA_RESULT_NOT_INITIALIZED},
      {"QB3340", kova::CheckQB3340Result, KOVA_QB3340_UNKNOWN_ERROR, KOVA_RESULT_UNKNOWN_ERROR},
      {"QB3340", kova::CheckQB3340Result, KOVA_QB3340_MODEL_IS_TOO_BIG,
       KOVA_RESULT_MODEL_IS_TOO_BIG},
      {"QB5590", kova::CheckQB5590Result, KOVA_QB5590_MODEL_LOADING_ERROR,
       KOVA_RESULT_MODEL_LOADING_ERROR},
      {"QB5590", kova::CheckQB5590Result, KOVA_QB5590_MODEL_IS_TOO_BIG,
       KOVA_RESULT_MODEL_IS_TOO_BIG},
      {"QB5590", kova::CheckQB5590Result, KOVA_QB5590_MEMORY_ALLOCATION_ERROR,
       KOVA_RESULT_MEMORY_ALLOCATION_ERROR},
      {"QB5590", kova::CheckQB5590Result, KOVA_QB5590_INCOMPLETE, KOVA_RESULT_INCOMPLETE},
      {"simulator", kova::CheckSimulatorResult, KOVA_SIMULATOR_MEMORY_ALLOCATION_ERROR,
       KOVA_RESULT_MEMORY_ALLOCATION_ERROR},
      {"simulator", kova::CheckSimulatorResult, KOVA_SIMULATOR_INCOMPLETE, KOVA_RESULT_INCOMPLETE},
      {"simulator", kova::CheckSimulatorResult, KOVA_SIMULATOR_MODEL_LOADING_ERROR,
       KOVA_RESULT_MODEL_LOADING_ERROR},
      // Past the end of a family's codes: only a faulty back end says this.
      {"QB3340", kova::CheckQB3340Result, 17, KOVA_RESULT_UNKNOWN_ERROR},
      {"simulator", kova::CheckSimulatorResult, 8, KOVA_RESULT_UNKNOWN_ERROR},
  };
  for (const Translation& c : cases) {
    // One test runs every row, so each failure is labelled with its family and code.
    SCOPED_TRACE(testing::Message() << c.family << " code " << c.code);
    // Comparing the optional with a KOVA_RESULT fails both when the check throws another result
    // and when it returns without throwing.
    EXPECT_EQ(Thrown([&] { c.check(c.code); }), c.expected);
  }
}

TEST(ResultTranslation, SuccessReturnsZeroInEveryFamily) {
  EXPECT_EQ(kova::CheckQB3340Result(0), 0u);
  EXPECT_EQ(kova::CheckQB5590Result(0), 0u);
  EXPECT_EQ(kova::CheckSimulatorResult(0), 0u);
  EXPECT_EQ(kova::CheckBoardLibraryResult(0), 0);
}

TEST(ResultTranslation, BoardLibraryResultsReachTheCallerThroughTheQB3340Family) {
  const struct {
    std::int32_t library_result;
    KOVA_QB3340_RESULT family_code;
    KOVA_RESULT runtime_result;
  } cases[] = {
      {2, KOVA_QB3340_BOARD_SYNC_ERROR, KOVA_RESULT_BOARD_SYNC_ERROR},
      {3, KOVA_QB3340_FILE_LOADING_ERROR, KOVA_RESULT_FILE_LOADING_ERROR},
      {1, KOVA_QB3340_UNKNOWN_ERROR, KOVA_RESULT_UNKNOWN_ERROR},
      {5, KOVA_QB3340_UNKNOWN_ERROR, KOVA_RESULT_UNKNOWN_ERROR},
      {-2, KOVA_QB3340_UNKNOWN_ERROR, KOVA_RESULT_UNKNOWN_ERROR},
  };
  // Each row is traced in two steps: library result 2 throws KOVA_QB3340_BOARD_SYNC_ERROR, and
  // feeding that code to CheckQB3340Result throws KOVA_RESULT_BOARD_SYNC_ERROR.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "library result " << c.library_result);
    std::optional<KOVA_QB3340_RESULT> family_code;
    try {
      kova::CheckBoardLibraryResult(c.library_result);
    } catch (KOVA_QB3340_RESULT code) {
      family_code = code;
    }
    // ASSERT ends the test on a mismatch, which also stops the next line from dereferencing an
    // empty optional when nothing was thrown.
    ASSERT_EQ(family_code, c.family_code);
    EXPECT_EQ(Thrown([&] { kova::CheckQB3340Result(*family_code); }), c.runtime_result);
  }
}

}  // namespace
