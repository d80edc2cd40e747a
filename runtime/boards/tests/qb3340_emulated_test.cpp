// The QB3340 back end built with the engine emulated on the host, through
// the runtime's exports.

#include <gtest/gtest.h>

#include <string>

#include "compiled_network.h"
#include "kova.h"
#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

class EmulatedEngine : public ::testing::TestWithParam<Case> {};

TEST_P(EmulatedEngine, MatchesNumpyAndTheEmulatorBitForBit) {
  CheckAgainstNumpyAndTheEmulator(GetParam(), KOVA_BOARD_TYPE_QB3340);
}

INSTANTIATE_TEST_SUITE_P(Networks, EmulatedEngine, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Each Process hands out its own frame, whichever of the emulator's banks
// it wrote.
TEST(EmulatedFrames, ProcessAndProcessStreamHandOutTheRightFrame) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    SCOPED_TRACE(board_type);
    CheckFrameOrder(board_type);
  }
}

// With the engine on the host there is one board, which shows nothing and
// counts no ticks.
TEST(EmulatedFrames, TheHostIsOneBoard) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    std::uint32_t count = 0;
    EXPECT_EQ(KOVA_GetBoardCount(board_type, &count), KOVA_RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(KOVA_Blink(board_type, 0), KOVA_RESULT_OK);
    EXPECT_EQ(KOVA_Blink(board_type, 1), KOVA_RESULT_NO_BOARD);
  }
  const Case& c = CaseNamed("map_and_vector");
  RuntimeBoard board(Compile(c), KOVA_BOARD_TYPE_QB3340);
  double fps = -1;
  board.Run(std::vector<float>(c.in.count() + c.in.channels * c.in.height), false, &fps);
  EXPECT_EQ(fps, 0.0);
}

// A model the emulator cannot build (a convolution record changed after
// the compiler to a stride no packing variant has) fails the load with the
// model loading error.
TEST(EmulatedFrames, AModelTheEngineRefusesFailsTheLoad) {
  RuntimeBoard board(emulator_test::WithConvolutionStride3(Compile(CaseNamed("conv_3x3"))),
                     KOVA_BOARD_TYPE_QB3340);
  EXPECT_EQ(board.initialized(), KOVA_RESULT_MODEL_LOADING_ERROR);
}

}  // namespace
}  // namespace kova::qb3340_test
