/*
 * Holds each board type's row to values written out here, and checks that numbers past the table
 * get null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kova/board_types.h"

namespace {

using kova::BoardFamily;

// KOVA_BOARD_TYPE's numbers, written out: its header (kova.h) is the
// runtime's, which stands above common.
TEST(BoardTypes, EachTypeNamesItsFamilyLibraryAndClock) {
  const struct {
    std::uint32_t type;
    BoardFamily family;
    const char* library;
    double clock_hz;
  } cases[] = {
      {1, BoardFamily::kQB3340, "qb3340load.dll", 5e8},      // QB3340
      {2, BoardFamily::kQB5590, "qb5590load.dll", 0.0},      // QB5590
      {3, BoardFamily::kQB3340, "qb3360load.dll", 4.8e8},    // TZ_VARNEL
      {4, BoardFamily::kQB5590, "tz_ludrik_load.dll", 0.0},  // TZ_LUDRIK
      {5, BoardFamily::kQB5590, "tz_tavrin_load.dll", 0.0},  // TZ_TAVRIN
      {6, BoardFamily::kQB5590, "tz_hoxel_load.dll", 0.0},   // TZ_HOXEL
      {7, BoardFamily::kQB5590, "tzbload.dll", 0.0},         // TZ_NOLVAR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const kova::BoardType* type = kova::FindBoardType(c.type);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->family, c.family);
    // Compared as strings, since the row's pointer and the literal here need not be the same
    // address.
    EXPECT_EQ(std::string(type->library), c.library);
    EXPECT_EQ(type->clock_hz, c.clock_hz);
  }
  // The simulator is checked apart: its library is null, which the loop's std::string would not
  // accept.
  const kova::BoardType* simulator = kova::FindBoardType(0);  // SIMULATOR
  ASSERT_NE(simulator, nullptr);
  EXPECT_EQ(simulator->family, BoardFamily::kSimulator);
  EXPECT_EQ(simulator->library, nullptr);
}

TEST(BoardTypes, NumbersPastTheTableAreNoBoardType) {
  EXPECT_EQ(kova::FindBoardType(8), nullptr);
  // The largest 32-bit number is turned away as well, not wrapped into the table.
  EXPECT_EQ(kova::FindBoardType(0xFFFFFFFF), nullptr);
}

}  // namespace
