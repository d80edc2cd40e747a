// The QB3340 back end's side of the board: what it writes, reads and
// signals, checked on the fake board's memory and call log
// (fake_qb3340_board.c, whose stand-in engine copies each input slot into
// the result set of the same number).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fake_qb3340_control.h"
#include "kova.h"
#include "kova/boards/c_kova_qb3340.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/qb3340/plane_layout.h"
#include "kova/runtime/qb3340_functions.h"
#include "qb3340_load_codes.h"

namespace {

using kova::qb3340::IsVector;
using kova::qb3340::PlaneFloats;
using kova::qb3340::S_NNHeader;

// The fake board's addresses (fake_qb3340_board.c).
constexpr std::uint32_t kModelAddress = 0x10000;
constexpr std::uint32_t kInputSlot[2] = {0x400000, 0x600000};
constexpr std::uint32_t kResultSet[2] = {0x800000, 0xC00000};

struct Dims {
  std::int32_t width, height, channels;
};

// A Config Block header over `total_words` words (the blocks are not
// looked at by the fake board): an input of `in` and the given results.
std::vector<std::uint32_t> Model(Dims in, std::vector<Dims> results,
                                 std::uint32_t total_words = 200) {
  std::vector<std::uint32_t> words(total_words, 0);
  S_NNHeader header{};
  header.head_word0 = 3;
  header.head_word1 = 2;
  header.total_size = static_cast<std::int32_t>(total_words);
  header.in_width = in.width;
  header.in_height = in.height;
  header.in_channels = in.channels;
  header.n_blocks = 1;
  header.header_size = 40;
  header.n_results = static_cast<std::int32_t>(results.size());
  for (std::size_t i = 0; i < results.size() && i < 5; ++i) {
    const Dims& r = results[i];
    header.result_dims[i][0] = r.width;
    header.result_dims[i][1] = r.height;
    header.result_dims[i][2] = r.channels;
    header.result_dims[i][3] = 1;
    header.result_size[i] =
        IsVector(r.width, r.height)
            ? (r.channels + 63) / 64 * 64
            : static_cast<std::int32_t>(PlaneFloats(r.width, r.height) * r.channels);
    header.label_dim = r.channels;
    header.out_width = r.width;
    header.out_height = r.height;
    header.out_filters = r.channels;
  }
  std::memcpy(words.data(), &header, sizeof header);
  return words;
}

S_NNHeader& HeaderOf(std::vector<std::uint32_t>& model) {
  return *reinterpret_cast<S_NNHeader*>(model.data());
}

std::string Line(const std::string& function, std::initializer_list<long long> arguments) {
  std::ostringstream line;
  line << function;
  for (long long argument : arguments) line << ' ' << argument;
  line << '\n';
  return line.str();
}

int Count(const std::string& log, const std::string& line) {
  int count = 0;
  for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// An instance of the back end on the fake board, through its flat functions.
class QB3340BackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.SetBoards(1);
    ASSERT_EQ(KOVA_QB3340_Create("fake_qb3340.dll", &id_), KOVA_QB3340_OK);
  }
  void TearDown() override {
    KOVA_QB3340_Destroy(id_);
    EXPECT_EQ(fake_.OpenHandles(), 0);
  }

  KOVA_QB3340_RESULT Load(const std::vector<std::uint32_t>& model) {
    return KOVA_QB3340_Initialize(id_, 0, model.data(), static_cast<std::uint32_t>(model.size()));
  }
  C_KOVA_QB3340& Instance() { return *kova::QB3340Instances().Find(id_); }

  FakeQB3340Control fake_{"libfake_qb3340.so"};
  std::uint32_t id_ = 0;
};

TEST_F(QB3340BackEnd, TheModelGoesToTheBoardInChunksOf0x10000Words) {
  const struct {
    std::uint32_t words;
    std::vector<std::string> writes;
  } cases[] = {
      {200, {Line("PL_WriteMemBlock", {1, kModelAddress, 200})}},
      {0x10000, {Line("PL_WriteMemBlock", {1, kModelAddress, 0x10000})}},
      {0x10001,
       {Line("PL_WriteMemBlock", {1, kModelAddress, 0x10000}) +
        Line("PL_WriteMemBlock", {1, kModelAddress + 0x10000, 1})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    fake_.SetBoards(1);
    auto model = Model({5, 3, 3}, {{5, 3, 3}}, c.words);
    model.back() = 0xABCD;
    ASSERT_EQ(Load(model), KOVA_QB3340_OK);
    const std::string log = fake_.Log();
    // VXU_0.binary (45125 bytes) on core 0, VXU_1.binary (213945 bytes) on core 1.
    EXPECT_NE(log.find("PL_LoadProgram 0 45125\n"), std::string::npos);
    EXPECT_NE(log.find("PL_LoadProgram 1 213945\n"), std::string::npos);
    EXPECT_NE(log.find(Line("PL_SyncArray", {1, c.words}) + Line("PL_SyncArray", {1, 1}) +
                       c.writes[0] + Line("PL_SyncArray", {1, 2}) + Line("PL_SyncArray", {1, 3}) +
                       Line("PL_SyncArray", {1, 4})),
              std::string::npos)
        << log;
    EXPECT_EQ(fake_.Memory()[kModelAddress + c.words - 1], 0xABCDu);
    EXPECT_TRUE(Instance().ready());
  }
}

// Models whose header asks for what no board runs, or for more than the
// caller's model or the results' own sizes hold, are refused before
// anything is allocated or sent.
TEST_F(QB3340BackEnd, ImplausibleHeadersAreRefusedWith15) {
  const auto with = [](auto change) {
    auto model = Model({5, 3, 3}, {{5, 3, 3}, {1, 1, 10}});
    change(HeaderOf(model));
    return model;
  };
  const std::vector<std::vector<std::uint32_t>> refused = {
      with([](S_NNHeader& h) { h.n_results = 0; }),
      with([](S_NNHeader& h) { h.n_results = 6; }),
      with([](S_NNHeader& h) { h.in_width = 0; }),
      with([](S_NNHeader& h) { h.in_height = 0; }),
      with([](S_NNHeader& h) { h.in_channels = -1; }),
      with([](S_NNHeader& h) { h.in_width = 1 << 20, h.in_height = 1 << 20; }),
      with([](S_NNHeader& h) { h.in_channels = 1 << 22; }),  // 2 GiB of planes
      with([](S_NNHeader& h) { h.total_size = 201; }),       // past the caller's 200 words
      with([](S_NNHeader& h) { h.total_size = 39; }),
      with([](S_NNHeader& h) { h.result_size[0] = 272; }),  // its last value is at 272
      with([](S_NNHeader& h) { h.result_size[1] = 9; }),    // ten values
      with([](S_NNHeader& h) { h.result_size[1] = -64; }),
      with([](S_NNHeader& h) { h.result_size[1] = 1 << 30; }),
      with([](S_NNHeader& h) { h.result_dims[0][2] = -3; }),
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    fake_.SetBoards(1);
    EXPECT_EQ(Instance().LoadModel(0, refused[i].data(), 200),
              kova::qb3340_load::kInvalidParameters);
    EXPECT_EQ(Instance().message(), "Invalid parameters");
    EXPECT_EQ(Load(refused[i]), KOVA_QB3340_UNKNOWN_ERROR);
    EXPECT_EQ(fake_.Log().find("PL_GetBoardDescEx"), std::string::npos) << "the board was opened";
  }
  const std::uint32_t short_model[10] = {};
  EXPECT_EQ(KOVA_QB3340_Initialize(id_, 0, short_model, 10), KOVA_QB3340_UNKNOWN_ERROR);
  // Without a size the model's own length is taken.
  const auto model = Model({5, 3, 3}, {{5, 3, 3}});
  EXPECT_EQ(KOVA_QB3340_Initialize(id_, 0, model.data(), 0), KOVA_QB3340_OK);
}

// A step of the handshake the board refuses: a model too big for it, a
// network its engine cannot build (the model's fault), no room for its
// status; and a header larger than the engine's memory never reaches it.
TEST_F(QB3340BackEnd, RefusalsSayWhatTheBoardCouldNotTake) {
  const struct {
    std::uint32_t step;
    KOVA_QB3340_RESULT result;
  } cases[] = {{0, KOVA_QB3340_MODEL_IS_TOO_BIG},
               {2, KOVA_QB3340_MODEL_LOADING_ERROR},
               {4, KOVA_QB3340_BOARD_MEMORY_ALLOCATION_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    fake_.SetBoards(1);
    fake_.AnswerStep(c.step, 0xFFFFFFFF);
    EXPECT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}})), c.result);
    EXPECT_FALSE(Instance().ready());
  }
  fake_.SetBoards(1);
  auto model = Model({5, 3, 3}, {{5, 3, 3}});
  HeaderOf(model).total_size = static_cast<std::int32_t>(kova::qb3340::kEngineMemoryFloats + 1);
  EXPECT_EQ(KOVA_QB3340_Initialize(id_, 0, model.data(), 0), KOVA_QB3340_MODEL_IS_TOO_BIG);
  EXPECT_EQ(fake_.Log().find("PL_GetBoardDescEx"), std::string::npos) << "the board was opened";
}

// Plane p of a 5 x 3 x 3 input goes to a + p * 128, as 3 rows of 6 words
// whose sixth is 0 whatever the caller's pad holds.
TEST_F(QB3340BackEnd, InputPlanesGoToTheBoardInItsLayout) {
  ASSERT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}})), KOVA_QB3340_OK);
  std::vector<float> input(3 * 3 * 6);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = i % 6 == 5 ? NAN : float(i);
  ASSERT_EQ(KOVA_QB3340_Process(id_, input.data(), 24), KOVA_QB3340_OK);
  const std::string log = fake_.Log();
  for (std::uint32_t plane = 0; plane < 3; ++plane) {
    EXPECT_EQ(Count(log, Line("PL_WriteMemBlock", {1, kInputSlot[0] + plane * 128, 18})), 1);
  }
  const float* board = reinterpret_cast<const float*>(fake_.Memory() + kInputSlot[0]);
  for (std::uint32_t plane = 0; plane < 3; ++plane) {
    for (std::uint32_t row = 0; row < 3; ++row) {
      for (std::uint32_t x = 0; x < 6; ++x) {
        const float expected = x == 5 ? 0.0f : input[(plane * 3 + row) * 6 + x];
        EXPECT_EQ(board[plane * 128 + row * 6 + x], expected) << plane << " " << row << " " << x;
      }
    }
  }
  EXPECT_EQ(Count(log, Line("PL_Sync", {1, 0})), 2);
  EXPECT_EQ(KOVA_QB3340_Process(id_, input.data(), 16), KOVA_QB3340_INVALID_FUNC_PARAMETER);
}

// The results of a frame, unpacked by each result's own dimensions.
std::vector<float> Result(std::uint32_t id, std::uint32_t index, std::size_t floats) {
  KOVA_QB3340_OUTPUT output{};
  if (KOVA_QB3340_GetOutput(id, &output) != KOVA_QB3340_OK || output.results[index] == nullptr) {
    return {};
  }
  return {output.results[index], output.results[index] + floats};
}

// An input whose values name the frame, laid out with rows of even width.
std::vector<float> Frame(float frame) {
  std::vector<float> input(3 * 3 * 6, 0.0f);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = frame * 1000 + float(i);
  return input;
}

TEST_F(QB3340BackEnd, StreamSlotsAlternateAndProcessUsesSlotZero) {
  ASSERT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}})), KOVA_QB3340_OK);
  const auto frame_value = [&] { return Result(id_, 0, 1).at(0); };
  const struct {
    bool stream;
    float frame;
    std::uint32_t input_slot, result_set;
    float handed_out;  // the frame whose result comes back
  } steps[] = {
      {true, 1, 0, 1, 0},                       // set 1 holds nothing yet
      {false, 2, 0, 0, 2}, {true, 3, 1, 0, 2},  // set 0 was last written by Process
      {true, 4, 0, 1, 3},  {true, 5, 1, 0, 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.frame);
    const std::size_t before = fake_.Log().size();
    const auto input = Frame(step.frame);
    ASSERT_EQ(
        (step.stream ? KOVA_QB3340_ProcessStream : KOVA_QB3340_Process)(id_, input.data(), 24),
        KOVA_QB3340_OK);
    const std::string log = fake_.Log().substr(before);
    EXPECT_EQ(Count(log, Line("PL_WriteMemBlock", {1, kInputSlot[step.input_slot], 18})), 1);
    EXPECT_EQ(Count(log, Line("PL_ReadMemBlock", {1, kResultSet[step.result_set], 384})), 1);
    EXPECT_EQ(frame_value(), step.handed_out * 1000);
  }
}

TEST_F(QB3340BackEnd, ProcessReadsResultsInPiecesOf4096Words) {
  // 100 x 50 x 2: two planes of 5056 + 64 words.
  ASSERT_EQ(Load(Model({100, 50, 2}, {{100, 50, 2}})), KOVA_QB3340_OK);
  std::vector<float> input(100 * 50 * 2, 1.0f);
  ASSERT_EQ(KOVA_QB3340_Process(id_, input.data(), 400), KOVA_QB3340_OK);
  const std::string log = fake_.Log();
  EXPECT_EQ(Count(log, Line("PL_ReadMemBlock", {1, kResultSet[0], 4096})), 1);
  EXPECT_EQ(Count(log, Line("PL_ReadMemBlock", {1, kResultSet[0] + 4096, 4096})), 1);
  EXPECT_EQ(Count(log, Line("PL_ReadMemBlock", {1, kResultSet[0] + 8192, 10240 - 8192})), 1);
}

// Each result is unpacked by its own dimensions: a 1 x 1 result is its
// values as they lie, a larger one loses its row and plane padding.
TEST_F(QB3340BackEnd, ResultsAreUnpackedByTheirOwnDimensions) {
  ASSERT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}, {1, 1, 10}})), KOVA_QB3340_OK);
  KOVA_QB3340_MODEL_INFO info{};
  ASSERT_EQ(KOVA_QB3340_GetModelInfo(id_, &info), KOVA_QB3340_OK);
  EXPECT_EQ(info.n_results, 2u);
  EXPECT_EQ(info.label_dim, 10u);
  EXPECT_EQ(info.result_dims[1][2], 10u);
  const auto input = Frame(0);
  ASSERT_EQ(KOVA_QB3340_Process(id_, input.data(), 24), KOVA_QB3340_OK);
  std::vector<float> compact;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i % 6 != 5) compact.push_back(input[i]);
  }
  EXPECT_EQ(Result(id_, 0, 45), compact);
  // The stand-in engine copied the input planes' first words: the first
  // row and a pad 0.
  EXPECT_EQ(Result(id_, 1, 10), std::vector<float>({0, 1, 2, 3, 4, 0, 6, 7, 8, 9}));
  KOVA_QB3340_OUTPUT output{};
  ASSERT_EQ(KOVA_QB3340_GetOutput(id_, &output), KOVA_QB3340_OK);
  EXPECT_EQ(output.label_dim, 10u);
  EXPECT_EQ(output.first_result, output.results[0]);
  EXPECT_EQ(output.results[2], nullptr);
  EXPECT_EQ(output.ticks, 1000000u);
}

// A failing per-frame transfer is reported, so old results are never taken
// for new ones; the stream slot follows the board once it was told to run.
TEST_F(QB3340BackEnd, PerFrameFailuresAreReported) {
  ASSERT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}})), KOVA_QB3340_OK);
  const auto input = Frame(1);
  const struct {
    const char* function;
    std::int64_t argument;
    std::int32_t result;
    KOVA_QB3340_RESULT expected;
  } cases[] = {
      {"PL_WriteMemBlock", kInputSlot[0] + 128, 1, KOVA_QB3340_UNKNOWN_ERROR},
      {"PL_Sync", 0, 2, KOVA_QB3340_BOARD_SYNC_ERROR},
      {"PL_ReadMemBlock", kResultSet[0], 3, KOVA_QB3340_FILE_LOADING_ERROR},
      {"PL_ReadMemBlock", 0x8100, 2, KOVA_QB3340_BOARD_SYNC_ERROR},  // the status block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    fake_.Fail(c.function, c.argument, c.result);
    EXPECT_EQ(KOVA_QB3340_Process(id_, input.data(), 24), c.expected);
    fake_.ClearFailure();
    EXPECT_EQ(KOVA_QB3340_Process(id_, input.data(), 24), KOVA_QB3340_OK) << "the next frame works";
  }
  ASSERT_EQ(Instance().stream_slot(), 0u);
  fake_.Fail("PL_ReadMemBlock", kResultSet[1], 2);
  EXPECT_EQ(KOVA_QB3340_ProcessStream(id_, input.data(), 24), KOVA_QB3340_BOARD_SYNC_ERROR);
  EXPECT_EQ(Instance().stream_slot(), 1u);
  fake_.Fail("PL_WriteMemBlock", kInputSlot[1], 2);
  EXPECT_EQ(KOVA_QB3340_ProcessStream(id_, input.data(), 24), KOVA_QB3340_BOARD_SYNC_ERROR);
  EXPECT_EQ(Instance().stream_slot(), 1u) << "the board was not told to run";
}

TEST_F(QB3340BackEnd, ReleaseStopsTheProgramAndClosesTheBoard) {
  ASSERT_EQ(Load(Model({5, 3, 3}, {{5, 3, 3}})), KOVA_QB3340_OK);
  EXPECT_EQ(fake_.OpenHandles(), 3);
  KOVA_QB3340_Release(id_);
  EXPECT_EQ(fake_.OpenHandles(), 0);
  EXPECT_EQ(Count(fake_.Log(), Line("PL_Sync", {1, 1})), 1);
  const auto input = Frame(1);
  KOVA_QB3340_OUTPUT output{};
  KOVA_QB3340_MODEL_INFO info{};
  EXPECT_EQ(KOVA_QB3340_Process(id_, input.data(), 24), KOVA_QB3340_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_QB3340_ProcessStream(id_, input.data(), 24), KOVA_QB3340_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_QB3340_GetOutput(id_, &output), KOVA_QB3340_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_QB3340_GetModelInfo(id_, &info), KOVA_QB3340_NOT_INITIALIZED);
  KOVA_QB3340_Release(id_);
  EXPECT_EQ(Count(fake_.Log(), Line("PL_Sync", {1, 1})), 1) << "a released board is not told twice";
}

TEST_F(QB3340BackEnd, BlinkRunsTheBlinkProgramOnCore1AndClosesTheBoard) {
  fake_.SetStatus(2);
  EXPECT_EQ(KOVA_QB3340_Blink(id_, 0), KOVA_QB3340_OK);
  // blink_tza.abs, 8372 bytes.
  EXPECT_NE(fake_.Log().find("PL_GetAccess 1\nPL_LoadProgram 1 8372\n"), std::string::npos);
  EXPECT_EQ(fake_.Log().find("PL_GetAccess 0"), std::string::npos);
  EXPECT_EQ(fake_.OpenHandles(), 0);
  EXPECT_EQ(KOVA_QB3340_Blink(id_, 1), KOVA_QB3340_NO_BOARD);
  fake_.SetStatus(0);
  Instance().board.blink_wait = std::chrono::milliseconds(100);
  EXPECT_EQ(KOVA_QB3340_Blink(id_, 0), KOVA_QB3340_BOARD_SYNC_ERROR);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

std::size_t EntriesIn(const char* folder) {
  const std::filesystem::directory_iterator entries(folder);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Through the runtime: outputs interleaved, frame rates from each type's
// clock, and load/process/release cycles that leave no board handle, thread
// or descriptor behind.
TEST(QB3340Runtime, FramesThroughTheRuntimeOnBothBoardTypes) {
  const struct {
    std::uint32_t board_type;
    const char* library;
    double fps;
  } cases[] = {
      {KOVA_BOARD_TYPE_QB3340, "libqb3340load.so", 500.0},
      {KOVA_BOARD_TYPE_TZ_VARNEL, "libqb3360load.so", 480.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    FakeQB3340Control fake(c.library);
    fake.SetBoards(2);
    std::uint32_t count = 0;
    EXPECT_EQ(KOVA_GetBoardCount(c.board_type, &count), KOVA_RESULT_OK);
    EXPECT_EQ(count, 2u);
    const auto model = Model({5, 3, 3}, {{5, 3, 3}});
    const std::uint32_t* models[4] = {model.data(), nullptr, nullptr, nullptr};
    const auto input = Frame(1);
    const float* inputs[1] = {input.data()};
    std::vector<float> out(45);
    float* outputs[1] = {out.data()};
    const std::size_t threads = EntriesIn("/proc/self/task");
    const std::size_t descriptors = EntriesIn("/proc/self/fd");
    std::uint32_t handle = 0;
    ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
    for (int cycle = 0; cycle < 20; ++cycle) {
      ASSERT_EQ(KOVA_Initialize(handle, c.board_type, 1, 0, models, nullptr), KOVA_RESULT_OK);
      EXPECT_EQ(fake.OpenHandles(), 3);
      ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
      double fps = 0;
      ASSERT_EQ(KOVA_GetOutput(handle, 0, outputs, &fps), KOVA_RESULT_OK);
      EXPECT_EQ(fps, c.fps);
      // Pixel (0, 1) of channel 2 of the planar input: interleaved at 3 * 1 + 2.
      EXPECT_EQ(out[5], input[2 * 18 + 1]);
      KOVA_Release(handle);
      EXPECT_EQ(fake.OpenHandles(), 0);
    }
    KOVA_Destroy(handle);
    EXPECT_EQ(kova::QB3340Instances().Size(), 0u);
    EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
    EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptors);
  }
}

}  // namespace
