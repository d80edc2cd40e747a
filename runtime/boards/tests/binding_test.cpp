// Binding board access libraries built beside this test, found through the
// search path that ctest gives it.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "kova.h"
#include "kova/boards/board_library.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/boards/c_kova_qb5590.h"
#include "kova/boards/symbol_binding.h"
#include "kova/runtime/qb3340_functions.h"
#include "loaded_libraries.h"

namespace {

// PL_GetBoardDesc is bound only where PL_GetBoardDescEx is missing; boards
// are otherwise opened by serial number.
TEST(QB3340Binding, OptionalFunctionsMayBeMissing) {
  // Each case gives the library and whether each of three functions that a QB3340 binding may lack
  // is expected to be bound.
  const struct {
    const char* library;
    bool desc;
    bool desc_ex;
    bool stm_count;
  } cases[] = {
      {"board_desc_ex_only.dll", false, true, true},
      {"qb5590load.dll", false, true, true},  // has both ways of opening a board
      {"board_desc_only.dll", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    kova::BoardLibrary library;
    ASSERT_TRUE(library.Bind(c.library));
    EXPECT_EQ(library.functions.PL_GetBoardDesc != nullptr, c.desc);
    EXPECT_EQ(library.functions.PL_GetBoardDescEx != nullptr, c.desc_ex);
    EXPECT_EQ(library.functions.PL_GetStmCount != nullptr, c.stm_count);
    // Whatever else is missing, PL_WriteMemBlock must be bound in every case.
    EXPECT_NE(library.functions.PL_WriteMemBlock, nullptr);
  }
  // Each BoardLibrary from the loop has gone out of scope, and the test expects its library to be
  // unloaded by then. The library is checked under its lib*.so name.
  EXPECT_FALSE(IsLoaded("libboard_desc_only.so"));
  kova::BoardLibrary library;
  ASSERT_TRUE(library.Bind("board_desc_ex_only.dll"));
  // A library that bound stays loaded while its BoardLibrary lives.
  EXPECT_TRUE(IsLoaded("libboard_desc_ex_only.so"));
}

TEST(QB3340Binding, AMissingFunctionIsNamed) {
  kova::platform::DynamicLibrary library;
  ASSERT_TRUE(library.Load("board_desc_ex_only.dll"));
  try {
    kova::BindRequiredSymbol(library, "PL_GetBoardDesc");
    ADD_FAILURE() << "a missing function was bound";
  } catch (const std::runtime_error& error) {
    // The message is the fixed prefix followed by the requested name, compared exactly.
    EXPECT_STREQ(error.what(), "Unable to find symbol: PL_GetBoardDesc");
  }
}

TEST(QB3340Binding, ALibraryThatCannotOpenABoardIsFreedAgain) {
  for (const char* name : {"board_without_desc.dll", "board_without_reset.dll"}) {
    SCOPED_TRACE(name);
    kova::BoardLibrary library;
    // A failed Bind is expected to unload the module and leave the function table empty, with no
    // partly bound pointers.
    EXPECT_FALSE(library.Bind(name));
    EXPECT_FALSE(library.module.IsLoaded());
    EXPECT_EQ(library.functions.PL_CloseAccess, nullptr);
  }
  EXPECT_FALSE(IsLoaded("libboard_without_desc.so"));
  EXPECT_FALSE(IsLoaded("libboard_without_reset.so"));
  kova::BoardLibrary library;
  // A name that cannot be found and a null name both just fail.
  EXPECT_FALSE(library.Bind("no_such_board_library.dll"));
  EXPECT_FALSE(library.Bind(nullptr));
}

TEST(QB3340Binding, CreateKeepsTheInstanceWhoseLibraryDidNotBindUntilDestroy) {
  std::uint32_t id = 0;
  // Create hands out an id even though binding failed. Later calls on that id repeat
  // NO_LOAD_LIBRARY until Destroy, after which the id is unknown.
  EXPECT_EQ(KOVA_QB3340_Create("board_without_desc.dll", &id), KOVA_QB3340_NO_LOAD_LIBRARY);
  ASSERT_NE(id, 0u);
  EXPECT_NE(kova::QB3340Instances().Find(id), nullptr);
  std::uint32_t count = 0;
  EXPECT_EQ(KOVA_QB3340_GetBoardCount(id, &count), KOVA_QB3340_NO_LOAD_LIBRARY);
  KOVA_QB3340_Destroy(id);
  EXPECT_EQ(kova::QB3340Instances().Size(), 0u);
  EXPECT_EQ(KOVA_QB3340_GetBoardCount(id, &count), KOVA_QB3340_INVALID_FUNC_PARAMETER);
  // A null id pointer is refused outright.
  EXPECT_EQ(KOVA_QB3340_Create("board_without_desc.dll", nullptr),
            KOVA_QB3340_INVALID_FUNC_PARAMETER);
}

TEST(QB5590Binding, EveryFunctionIsRequired) {
  C_KOVA_QB5590 complete;
  ASSERT_TRUE(complete.BindLibrary("qb5590load.dll"));
  EXPECT_NE(complete.library.functions.PL_GetBoardDesc, nullptr);
  EXPECT_NE(complete.library.functions.PL_WriteMemBlock, nullptr);

  for (const char* name : {"board_without_reset.dll", "board_desc_ex_only.dll"}) {
    SCOPED_TRACE(name);
    C_KOVA_QB5590 instance;
    // board_desc_ex_only binds for QB3340 above, but here it is expected to fail, since the QB5590
    // binding requires PL_GetBoardDesc.
    EXPECT_FALSE(instance.BindLibrary(name));
    EXPECT_FALSE(instance.library.module.IsLoaded());
    EXPECT_EQ(instance.library.functions.PL_CloseAccess, nullptr);
  }
  EXPECT_FALSE(IsLoaded("libboard_without_reset.so"));
  EXPECT_FALSE(IsLoaded("libboard_desc_ex_only.so"));
}

// The QB5590 board's library is on the search path and binds, but finds no
// board: the runtime counts none, refuses every board number, and keeps
// neither instance nor library.
TEST(QB5590Binding, ALibraryWithoutBoardsCountsNoneAndLeavesNothingBehind) {
  // Primed with 99: the call is expected to succeed yet leave count untouched.
  std::uint32_t count = 99;
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_QB5590, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB5590, 0), KOVA_RESULT_NO_BOARD);

  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  // A one-word model for the first unit only; the call is still expected to fail with NO_BOARD.
  const std::uint32_t model[1] = {0};
  const std::uint32_t* models[4] = {model, nullptr, nullptr, nullptr};
  const std::uint32_t sizes[4] = {1, 0, 0, 0};
  EXPECT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, 0, 0, models, sizes),
            KOVA_RESULT_NO_BOARD);
  KOVA_Destroy(handle);

  // After Destroy, neither the instance nor the library may remain.
  EXPECT_EQ(kova::QB5590Instances().Size(), 0u);
  EXPECT_FALSE(IsLoaded("libqb5590load.so"));
  C_KOVA_QB5590 instance;
  EXPECT_TRUE(instance.BindLibrary("qb5590load.dll"));  // so it was there to be loaded
}

}  // namespace
