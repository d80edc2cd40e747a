// The runtime library as a client sees it, with no board access library on
// the search path.

#include <gtest/gtest.h>

#include <cstdint>

#include "kova.h"

namespace {

// Never read: every call here fails before a model is looked at.
const std::uint32_t kModel[1] = {0};
const std::uint32_t* kModels[4] = {kModel, kModel, kModel, kModel};
const std::uint32_t kSizes[4] = {1, 1, 1, 1};

// Runs first in its own process (ctest starts one per test), so the
// instance registry is fresh.
TEST(Exports, HandlesCountUpFromOneAndAreNeverReused) {
  // Destroying the first handle does not free its number: the next Create gets 3.
  std::uint32_t first = 0, second = 0, third = 0;
  ASSERT_EQ(KOVA_Create(&first), KOVA_RESULT_OK);
  ASSERT_EQ(KOVA_Create(&second), KOVA_RESULT_OK);
  KOVA_Destroy(first);
  ASSERT_EQ(KOVA_Create(&third), KOVA_RESULT_OK);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(third, 3u);

  // Handle 0 and a handle already removed are both ignored.
  KOVA_Destroy(0);
  KOVA_Destroy(first);  // already gone
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(first, 0, &info), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  // The second handle, never initialised, is still found, so it answers NOT_INITIALIZED where the
  // destroyed first answers INVALID.
  EXPECT_EQ(KOVA_GetModelInfo(second, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  KOVA_Destroy(second);
  KOVA_Destroy(third);
}

TEST(Exports, NullAndUnknownHandlesAreRefused) {
  EXPECT_EQ(KOVA_Create(nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  const std::uint32_t unknown = 0xFFFF;
  const float* inputs[] = {nullptr};
  float* outputs[] = {nullptr};
  std::uint32_t status = 0;
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(unknown, 0, &info), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  // Handles count from 1, so handle 0 is refused like any unknown one.
  EXPECT_EQ(KOVA_Process(0, 0, inputs), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_ProcessStream(unknown, 0, inputs), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetStatus(unknown, 0, &status), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetOutput(unknown, 0, outputs, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_ReadDebugBuffer(unknown, 0, nullptr, 0), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  // Release answers nothing; these calls must only return.
  KOVA_Release(unknown);
  KOVA_Release(0);
}

// Before Initialize, unit 0 answers NOT_INITIALIZED while unit 2 is refused as a parameter, and a
// null info pointer is refused outright.
TEST(Exports, ModelInfoBeforeInitializeIsNotInitializedForUnitZeroOnly) {
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_GetModelInfo(handle, 2, &info), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetModelInfo(handle, 0, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  KOVA_Destroy(handle);
}

TEST(Exports, NumbersThatAreNoBoardTypeAreRefusedEverywhere) {
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  // 8 is just past types 0 to 7. The type is checked before any library is sought, so the count
  // stays 99 and Initialize is refused as a parameter error.
  for (const std::uint32_t board_type : {8u, 9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(board_type);
    std::uint32_t count = 99;
    EXPECT_EQ(KOVA_GetBoardCount(board_type, &count), KOVA_RESULT_INVALID_FUNC_PARAMETER);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(KOVA_Blink(board_type, 0), KOVA_RESULT_INVALID_FUNC_PARAMETER);
    EXPECT_EQ(KOVA_Initialize(handle, board_type, 0, 0, kModels, kSizes),
              KOVA_RESULT_INVALID_FUNC_PARAMETER);
  }
  KOVA_Destroy(handle);
}

TEST(Exports, LibraryVersionIsSixZeroZero) {
  // minor and patch start at 1 so that a written 0 shows.
  std::uint32_t major = 0, minor = 1, patch = 1;
  ASSERT_EQ(KOVA_GetLibVersion(&major, &minor, &patch), KOVA_RESULT_OK);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(patch, 0u);
  EXPECT_EQ(KOVA_GetLibVersion(nullptr, &minor, &patch), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetLibVersion(&major, &minor, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
}

// No board access library is on this process's search path. (Type 0, the
// simulator, needs none: its tests are with the simulator.)
TEST(Exports, BoardTypesWithoutTheirLibraryAnswerNoLoadLibrary) {
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  // Types 1 to 7 each need an access library. Without one, GetBoardCount answers NO_LOAD_LIBRARY
  // even with a null count and leaves 99 unwritten, and the failed Initialize leaves the instance
  // uninitialised.
  for (std::uint32_t board_type = 1; board_type <= 7; ++board_type) {
    SCOPED_TRACE(board_type);
    std::uint32_t count = 99;
    EXPECT_EQ(KOVA_GetBoardCount(board_type, &count), KOVA_RESULT_NO_LOAD_LIBRARY);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(KOVA_GetBoardCount(board_type, nullptr), KOVA_RESULT_NO_LOAD_LIBRARY);
    EXPECT_EQ(KOVA_Blink(board_type, 0), KOVA_RESULT_NO_LOAD_LIBRARY);
    EXPECT_EQ(KOVA_Initialize(handle, board_type, 0, 0, kModels, kSizes),
              KOVA_RESULT_NO_LOAD_LIBRARY);
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  }
  KOVA_Destroy(handle);
}

}  // namespace
