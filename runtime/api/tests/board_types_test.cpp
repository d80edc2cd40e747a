/*
 * Checks the board type table through FindBoardType. Each listed type must give its family, access
 * library file name and clock rate; the simulator type has its own family and no library, and
 * numbers past the table find nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "kova.h"
#include "kova/board_types.h"

namespace {

using kova::BoardFamily;

TEST(BoardTypes, EachTypeNamesItsFamilyLibraryAndClock) {
  const struct {
    std::uint32_t type;
    BoardFamily family;
    const char* library;
    double clock_hz;
  } cases[] = {
      {KOVA_BOARD_TYPE_QB3340, BoardFamily::kQB3340, "qb3340load.dll", 5e8},
      {KOVA_BOARD_TYPE_QB5590, BoardFamily::kQB5590, "qb5590load.dll", 0.0},
      {KOVA_BOARD_TYPE_TZ_VARNEL, BoardFamily::kQB3340, "qb3360load.dll", 4.8e8},
      {KOVA_BOARD_TYPE_TZ_LUDRIK, BoardFamily::kQB5590, "tz_ludrik_load.dll", 0.0},
      {KOVA_BOARD_TYPE_TZ_TAVRIN, BoardFamily::kQB5590, "tz_tavrin_load.dll", 0.0},
      {KOVA_BOARD_TYPE_TZ_HOXEL, BoardFamily::kQB5590, "tz_hoxel_load.dll", 0.0},
      {KOVA_BOARD_TYPE_TZ_NOLVAR, BoardFamily::kQB5590, "tzbload.dll", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const kova::BoardType* type = kova::FindBoardType(c.type);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->family, c.family);
    EXPECT_EQ(std::string(type->library), c.library);
    EXPECT_EQ(type->clock_hz, c.clock_hz);
  }
  const kova::BoardType* simulator = kova::FindBoardType(KOVA_BOARD_TYPE_SIMULATOR);
  ASSERT_NE(simulator, nullptr);
  EXPECT_EQ(simulator->family, BoardFamily::kSimulator);
  EXPECT_EQ(simulator->library, nullptr);
}

TEST(BoardTypes, NumbersPastTheTableAreNoBoardType) {
  // 8 is the first number past types 0 to 7; 0xFFFFFFFF checks the top of the range.
  EXPECT_EQ(kova::FindBoardType(8), nullptr);
  EXPECT_EQ(kova::FindBoardType(0xFFFFFFFF), nullptr);
}

}  // namespace
