// The whole QB3340 road without a board: networks compiled for the family,
// loaded by the shipped back end on the virtual QB3340-family boards (whose
// engine program runs the networks on the engine emulator), through the
// runtime's exports.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiled_network.h"
#include "kova.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/runtime/qb3340_functions.h"
#include "qb3340_load_codes.h"
#include "qb3340_network_cases.h"
#include "virtual_board_library_handle.h"

namespace kova::qb3340_test {
namespace {

using testing::VirtualBoardLibraryHandle;

// The virtual board's engine program keeps its blocks here and the model
// at 0x10000 (runtime/boards/virtual/src/qb3340_board.cpp).
constexpr std::uint32_t kInfoAddress = 0x100;
constexpr std::uint32_t kStatusAddress = 0x200;
constexpr std::uint32_t kSecondStatusAddress = 0x400;
constexpr std::uint32_t kModelAddress = 0x10000;

// One board in each QB3340-family library, held open by the test.
class VirtualBoards : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"libqb3340load.so", "libqb3360load.so"}) {
      libraries_.push_back(std::make_unique<VirtualBoardLibraryHandle>(name));
      ASSERT_EQ(libraries_.back()->control->SetBoards(1, nullptr), VB_RESULT_OK);
    }
  }
  void TearDown() override { libraries_.clear(); }
  static const VirtualBoardControl& Control() { return *libraries_.at(0)->control; }
  static std::uint32_t OpenHandles() {
    std::uint32_t descriptors = 0, accesses = 0;
    Control().CountOpenHandles(&descriptors, &accesses);
    return descriptors + accesses;
  }
  static std::vector<VirtualBoardCall> Calls() {
    std::vector<VirtualBoardCall> calls(VB_CALL_LOG_CAPACITY);
    calls.resize(Control().ReadCallLog(calls.data(), VB_CALL_LOG_CAPACITY));
    return calls;
  }

 private:
  static inline std::vector<std::unique_ptr<VirtualBoardLibraryHandle>> libraries_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new VirtualBoards);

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

// A model header of `words` words that the engine program cannot build.
std::vector<std::uint32_t> HeaderOnly(std::uint32_t words) {
  std::vector<std::uint32_t> model(words, 0);
  auto& header = *reinterpret_cast<qb3340::S_NNHeader*>(model.data());
  header.total_size = static_cast<std::int32_t>(words);
  header.in_width = header.in_height = header.in_channels = 1;
  header.n_results = 1;
  header.result_dims[0][0] = header.result_dims[0][1] = header.result_dims[0][2] = 1;
  header.result_size[0] = 64;
  return model;
}

// The model's length is given, unless `length_known` is false (the back end
// then takes the header's).
KOVA_RESULT Initialize(const std::vector<std::uint32_t>& model, bool length_known = true) {
  std::uint32_t handle = 0;
  EXPECT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  const std::uint32_t* models[4] = {model.data(), nullptr, nullptr, nullptr};
  const std::uint32_t sizes[4] = {length_known ? static_cast<std::uint32_t>(model.size()) : 0, 0, 0,
                                  0};
  const KOVA_RESULT result = KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB3340, 0, 0, models, sizes);
  KOVA_Destroy(handle);
  return result;
}

// The model goes to the board in chunks of 0x10000 words; a model whose
// network the engine cannot build is refused at its step of the handshake
// with the model loading error, and one larger than the engine's memory
// before the board is asked.
TEST(VirtualBoardLoad, TheHandshakeSeenInTheCallLog) {
  const auto writes_of_the_model = [] {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const VirtualBoardCall& call : VirtualBoards::Calls()) {
      if (call.function == VB_PL_WriteMemBlock && call.core == 1 && call.address >= kModelAddress) {
        writes.emplace_back(call.address, call.length);
      }
    }
    return writes;
  };
  using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  VirtualBoards::Control().ClearCallLog();
  EXPECT_EQ(Initialize(HeaderOnly(0x10000)), KOVA_RESULT_MODEL_LOADING_ERROR);
  EXPECT_EQ(writes_of_the_model(), (Writes{{kModelAddress, 0x10000}}));
  VirtualBoards::Control().ClearCallLog();
  EXPECT_EQ(Initialize(HeaderOnly(0x10001)), KOVA_RESULT_MODEL_LOADING_ERROR);
  EXPECT_EQ(writes_of_the_model(),
            (Writes{{kModelAddress, 0x10000}, {kModelAddress + 0x10000, 1}}));
  VirtualBoards::Control().ClearCallLog();
  std::vector<std::uint32_t> too_big = HeaderOnly(64);
  reinterpret_cast<qb3340::S_NNHeader*>(too_big.data())->total_size =
      static_cast<std::int32_t>(qb3340::kEngineMemoryFloats + 1);
  EXPECT_EQ(Initialize(too_big, false), KOVA_RESULT_MODEL_IS_TOO_BIG);
  EXPECT_EQ(writes_of_the_model(), Writes{});
  EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);
}

TEST(VirtualBoardLoad, BlinkShowsOnCore1AndClosesTheBoard) {
  VirtualBoards::Control().ClearCallLog();
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB3340, 0), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB3340, 1), KOVA_RESULT_NO_BOARD);
  int blink_loads = 0;
  for (const VirtualBoardCall& call : VirtualBoards::Calls()) {
    if (call.function == VB_PL_LoadProgram) {
      ++blink_loads;
      EXPECT_EQ(call.core, 1u);
      EXPECT_EQ(call.length, 8372u);  // blink_tza.abs
    }
  }
  EXPECT_EQ(blink_loads, 1);
  EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);
}

// Every step of the load failing in turn, by the virtual board's failure
// injection: the internal code, the family's result, the runtime's, and no
// handle left open.
TEST(VirtualBoardLoad, EveryFailingStepIsReportedAndLeavesNothingOpen) {
  using namespace kova::qb3340_load;
  const struct {
    const char* what;
    VirtualBoardFunction function;
    std::uint32_t core;
    std::uint32_t address;  // or the value a SyncArray sends
    int code;
    KOVA_QB3340_RESULT family;
    KOVA_RESULT runtime;
  } cases[] = {
      {"open", VB_PL_GetBoardDescEx, VB_ANY, VB_ANY, kBoardInit, KOVA_QB3340_BOARD_RESET_ERROR,
       KOVA_RESULT_BOARD_RESET_ERROR},
      {"core 0 access", VB_PL_GetAccess, 0, VB_ANY, kLoadBoard, KOVA_QB3340_FILE_LOADING_ERROR,
       KOVA_RESULT_FILE_LOADING_ERROR},
      {"core 0 program", VB_PL_LoadProgram, 0, VB_ANY, kLoadBoard, KOVA_QB3340_FILE_LOADING_ERROR,
       KOVA_RESULT_FILE_LOADING_ERROR},
      {"core 1 access", VB_PL_GetAccess, 1, VB_ANY, kLoadBoard, KOVA_QB3340_FILE_LOADING_ERROR,
       KOVA_RESULT_FILE_LOADING_ERROR},
      {"core 1 program", VB_PL_LoadProgram, 1, VB_ANY, kLoadBoard, KOVA_QB3340_FILE_LOADING_ERROR,
       KOVA_RESULT_FILE_LOADING_ERROR},
      {"model size", VB_PL_SyncArray, 1, 0, kSyncBoard, KOVA_QB3340_BOARD_SYNC_ERROR,
       KOVA_RESULT_BOARD_SYNC_ERROR},  // the model's length is set to 0 below
      {"model address", VB_PL_SyncArray, 1, 1, kSyncBoard, KOVA_QB3340_BOARD_SYNC_ERROR,
       KOVA_RESULT_BOARD_SYNC_ERROR},
      {"model write", VB_PL_WriteMemBlock, 1, kModelAddress, kWriteNet,
       KOVA_QB3340_NN_LOADING_ERROR, KOVA_RESULT_NN_LOADING_ERROR},
      {"build", VB_PL_SyncArray, 1, 2, kSyncBoard, KOVA_QB3340_BOARD_SYNC_ERROR,
       KOVA_RESULT_BOARD_SYNC_ERROR},
      {"information block", VB_PL_SyncArray, 1, 3, kSyncBoard, KOVA_QB3340_BOARD_SYNC_ERROR,
       KOVA_RESULT_BOARD_SYNC_ERROR},
      {"status block", VB_PL_SyncArray, 1, 4, kSyncBoard, KOVA_QB3340_BOARD_SYNC_ERROR,
       KOVA_RESULT_BOARD_SYNC_ERROR},
      {"status read", VB_PL_ReadMemBlock, 1, kStatusAddress, kReadData,
       KOVA_QB3340_NN_INFO_RETRIEVAL_ERROR, KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR},
      {"second status read", VB_PL_ReadMemBlock, 1, kSecondStatusAddress, kReadData,
       KOVA_QB3340_NN_INFO_RETRIEVAL_ERROR, KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR},
      {"information read", VB_PL_ReadMemBlock, 1, kInfoAddress, kReadData,
       KOVA_QB3340_NN_INFO_RETRIEVAL_ERROR, KOVA_RESULT_NN_INFO_RETRIEVAL_ERROR},
  };
  const Case& network = CaseNamed("map_and_vector");
  const auto model = Compile(network);
  const auto length = static_cast<std::uint32_t>(model.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first SyncArray sends the model's length.
    const std::uint32_t address =
        c.function == VB_PL_SyncArray && c.address == 0 ? length : c.address;
    const VirtualBoardFailure failure{c.function,           VB_ANY, VB_ANY, c.core, address,
                                      VB_RESULT_SYNC_ERROR, 0};
    ASSERT_EQ(VirtualBoards::Control().InjectFailure(&failure), VB_RESULT_OK);

    C_KOVA_QB3340 instance;
    ASSERT_TRUE(instance.board.BindLibrary("qb3340load.dll"));
    EXPECT_EQ(instance.LoadModel(0, model.data(), length), c.code);
    EXPECT_FALSE(instance.ready());
    EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);

    std::uint32_t id = 0;
    ASSERT_EQ(KOVA_QB3340_Create("qb3340load.dll", &id), KOVA_QB3340_OK);
    EXPECT_EQ(KOVA_QB3340_Initialize(id, 0, model.data(), length), c.family);
    EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);
    KOVA_QB3340_Destroy(id);

    EXPECT_EQ(Initialize(model), c.runtime);
    EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);
    VirtualBoards::Control().ClearFailures();
  }
  EXPECT_EQ(Initialize(model), KOVA_RESULT_OK) << "the board works again";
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
    EXPECT_EQ(VirtualBoards::OpenHandles(), 3u);
    const auto results = board.Run(input);
    if (cycle == 0) first = results;
    EXPECT_EQ(results, first);
  }
  EXPECT_EQ(VirtualBoards::OpenHandles(), 0u);
  EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
  EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptors);
}

}  // namespace
}  // namespace kova::qb3340_test
