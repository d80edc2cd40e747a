// The whole QB3340 road without a board: networks compiled for the family,
// loaded by the shipped back end on virtual boards whose engine is the
// emulator (board_libraries/qb3340_board_engine.cpp), through the runtime's
// exports.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compiled_network.h"
#include "fake_qb3340_control.h"
#include "kova.h"
#include "kova/emulator/emu_tza.h"
#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

const std::string kBoards = KOVA_VIRTUAL_QB3340_DIR;

// Both virtual boards present, one board each; the test holds them open.
class VirtualBoards : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"/libqb3340load.so", "/libqb3360load.so"}) {
      boards_.emplace_back(std::make_unique<FakeQB3340Control>(kBoards + name));
      boards_.back()->SetBoards(1);
    }
  }
  void TearDown() override { boards_.clear(); }
  static FakeQB3340Control& Board(std::size_t i) { return *boards_.at(i); }

 private:
  static inline std::vector<std::unique_ptr<FakeQB3340Control>> boards_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new VirtualBoards);

class VirtualBoard : public ::testing::TestWithParam<Case> {};

TEST_P(VirtualBoard, MatchesNumpyAndTheEmulatorBitForBit) {
  CheckAgainstNumpyAndTheEmulator(GetParam(), KOVA_BOARD_TYPE_QB3340);
}

INSTANTIATE_TEST_SUITE_P(Networks, VirtualBoard, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(VirtualBoardFrames, ProcessAndProcessStreamHandOutTheRightFrame) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    SCOPED_TRACE(board_type);
    CheckFrameOrder(board_type);
  }
}

TEST(VirtualBoardFrames, FramesPerSecondComeFromTheTickCountAndTheTypesClock) {
  const Case& c = CaseNamed("map_and_vector");
  const std::vector<float> input(c.in.channels * c.in.height * (c.in.width + 1), 0.5f);
  const struct {
    std::uint32_t board_type;
    double fps;
  } cases[] = {{KOVA_BOARD_TYPE_QB3340, 500.0}, {KOVA_BOARD_TYPE_TZ_VARNEL, 480.0}};
  for (const auto& type : cases) {
    RuntimeBoard board(Compile(c), type.board_type);
    ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
    double fps = 0;
    board.Run(input, false, &fps);
    EXPECT_EQ(fps, type.fps);
  }
}

// The board program answers step 2 with 0xFFFFFFFF for a model its engine
// cannot build.
TEST(VirtualBoardFrames, AModelTheEngineRefusesFailsTheHandshake) {
  Case refused;
  refused.folder = KOVA_EMULATOR_MODELS_DIR;
  refused.name = "conv_3x3_pad1_stride3";
  RuntimeBoard board(Compile(refused), KOVA_BOARD_TYPE_QB3340);
  EXPECT_EQ(board.initialized(), KOVA_RESULT_BOARD_SYNC_ERROR);
  EXPECT_EQ(VirtualBoards::Board(0).OpenHandles(), 0);
}

std::size_t EntriesIn(const char* folder) {
  const std::filesystem::directory_iterator entries(folder);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Load, frame and release, twenty times over: no thread, descriptor or
// board handle is left behind, and every frame gives the same numbers.
TEST(VirtualBoardFrames, TwentyCyclesLeaveNothingBehind) {
  const Case& c = CaseNamed("conv_three_branches");
  const auto model = Compile(c);
  const auto input = PlanarInput(emulator_test::ReadValues<float>(c.input()), c.in);
  const std::size_t threads = EntriesIn("/proc/self/task");
  const std::size_t descriptors = EntriesIn("/proc/self/fd");
  std::vector<std::vector<float>> first;
  for (int cycle = 0; cycle < 20; ++cycle) {
    RuntimeBoard board(model, KOVA_BOARD_TYPE_QB3340);
    ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
    EXPECT_EQ(VirtualBoards::Board(0).OpenHandles(), 3);
    const auto results = board.Run(input);
    if (cycle == 0) first = results;
    EXPECT_EQ(results, first);
  }
  EXPECT_EQ(VirtualBoards::Board(0).OpenHandles(), 0);
  EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
  EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptors);
}

}  // namespace
}  // namespace kova::qb3340_test
