/*
 * Checks that a vendor ".dll" name maps to a "lib….so" file, that Load finds libraries on the
 * search path and exposes only their symbols, and that a move hands the loaded library to the new
 * owner, which unloads it on destruction.
 */
#include "kova/boards/dynamic_library.h"

#include <gtest/gtest.h>

#include <utility>

#include "loaded_libraries.h"

namespace {

using kova::platform::DynamicLibrary;

TEST(DynamicLibrary, VendorNamesStandForSharedObjects) {
  EXPECT_EQ(kova::platform::SharedLibraryFileName("tz_ludrik_load.dll"), "libtz_ludrik_load.so");
  EXPECT_EQ(kova::platform::SharedLibraryFileName("qb3340load.dll"), "libqb3340load.so");
}

TEST(DynamicLibrary, LoadsFromTheSearchPathAndFreesWhenDone) {
  {
    DynamicLibrary library;
    ASSERT_TRUE(library.Load("board_desc_ex_only.dll"));
    EXPECT_NE(library.FindSymbol("PL_GetBoardDescEx"), nullptr);
    EXPECT_EQ(library.FindSymbol("PL_GetBoardDesc"), nullptr);
    DynamicLibrary owner = std::move(library);
    // After the move the source owns nothing, and only the scope's end unloads the library.
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.FindSymbol("PL_GetBoardDescEx"), nullptr);
    EXPECT_TRUE(IsLoaded("libboard_desc_ex_only.so"));
  }
  EXPECT_FALSE(IsLoaded("libboard_desc_ex_only.so"));
}

TEST(DynamicLibrary, AMissingLibraryIsNotLoaded) {
  DynamicLibrary library;
  EXPECT_FALSE(library.Load("no_such_board_library.dll"));
  EXPECT_FALSE(library.IsLoaded());
}

}  // namespace
