// The runtime on QB5590-family virtual boards, through its exports: the
// virtual board runs the same cluster and vector-core programs as the
// simulator, so every frame must come out bit for bit as on board type 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model_builder.h"
#include "virtual_board_session.h"

namespace kova::testing {
namespace {

// Runs one frame on every unit that holds a model and collects the outputs.
std::vector<std::vector<std::vector<float>>> RunUnits(
    SimulatedBoard& board, const std::vector<std::vector<std::vector<float>>>& inputs) {
  // Every unit is given its frame before any is waited on, so the frames of different units can
  // run at the same time.
  for (std::uint32_t unit = 0; unit < inputs.size(); ++unit) {
    EXPECT_EQ(board.Process(unit, inputs[unit]), KOVA_RESULT_OK) << "unit " << unit;
  }
  std::vector<std::vector<std::vector<float>>> outputs;
  for (std::uint32_t unit = 0; unit < inputs.size(); ++unit) {
    board.WaitForFrame(unit);
    outputs.push_back(board.Outputs(unit));
  }
  return outputs;
}

void ExpectSameFrames(const std::vector<const CompiledModel*>& models,
                      const std::vector<std::vector<std::vector<float>>>& inputs,
                      std::uint32_t board_type) {
  // No board type is given here, so this instance is the simulator that the board's frames are
  // compared against.
  SimulatedBoard simulator(models);
  SimulatedBoard board(models, board_type);
  // Both boards get the same inputs through the same RunUnits sequence, so any difference can only
  // come from the board type.
  const auto expected = RunUnits(simulator, inputs);
  const auto got = RunUnits(board, inputs);
  ASSERT_EQ(got.size(), expected.size());
  for (std::uint32_t unit = 0; unit < got.size(); ++unit) {
    SCOPED_TRACE(unit);
    const KOVA_MODEL_INFO info = board.ModelInfo(unit);
    const KOVA_MODEL_INFO simulated = simulator.ModelInfo(unit);
    // The model info must match byte for byte, not just in the fields a test happens to read.
    EXPECT_EQ(std::memcmp(&info, &simulated, sizeof info), 0);
    ASSERT_EQ(got[unit].size(), expected[unit].size());
    for (std::size_t k = 0; k < got[unit].size(); ++k)
      EXPECT_TRUE(SameBits(got[unit][k], expected[unit][k])) << k;
  }
}

// Two inputs concatenated: each input is its own handshake pair.
std::vector<std::uint32_t> TwoInputModel(bool multi_unit) {
  ModelBuilder builder;
  const std::uint32_t a = builder.Input(5, 7, 3);
  const std::uint32_t b = builder.Input(5, 7, 3);
  builder.Output(builder.Concat({builder.Abs(a), b}, 2));
  return builder.Build(multi_unit);
}

// Ramp(3, 3.0f) gives 3.0, 2.75 and 2.5.
std::vector<float> Ramp(std::size_t count, float from) {
  std::vector<float> values(count);
  for (std::size_t k = 0; k < count; ++k) values[k] = from - 0.25f * static_cast<float>(k);
  return values;
}

class QB5590VirtualBoard : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  // The library the board type loads: 2 and one of 4 to 7.
  static const char* LibraryOf(std::uint32_t board_type) {
    // Any type other than KOVA_BOARD_TYPE_QB5590 loads libtzbload.so; this suite is instantiated
    // with QB5590 and TZ_NOLVAR.
    return board_type == KOVA_BOARD_TYPE_QB5590 ? "libqb5590load.so" : "libtzbload.so";
  }
  // TearDown runs after the test body, so every SimulatedBoard and instance of the test has
  // already gone when the counts must be zero.
  void TearDown() override { EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u)); }
  // GetParam is allowed in a value-parameterised fixture's constructor, so the board library is
  // chosen before any test body runs.
  VirtualBoards boards{LibraryOf(GetParam())};
};

TEST_P(QB5590VirtualBoard, FourModelsInFourUnitsGiveTheSimulatorsFrames) {
  // Four different fixtures, one per unit, so a mix-up between units would give the wrong unit's
  // frames.
  const FixtureModel models[] = {{"small_network", false},
                                 {"onnx_basic_conv_with_padding", false},
                                 {"onnx_maxpool_2d_default", false},
                                 {"onnx_sigmoid", false}};
  std::vector<const CompiledModel*> units;
  std::vector<std::vector<std::vector<float>>> inputs;
  for (const FixtureModel& m : models) {
    units.push_back(&m.model);
    inputs.push_back({m.input});
  }
  ExpectSameFrames(units, inputs, GetParam());
}

TEST_P(QB5590VirtualBoard, MultiUnitModelsGiveTheSimulatorsFrames) {
  for (const char* name : {"small_network", "onnx_basic_conv_with_padding"}) {
    SCOPED_TRACE(name);
    const FixtureModel m(name, true);
    ExpectSameFrames({&m.model}, {{m.input}}, GetParam());
  }
}

TEST_P(QB5590VirtualBoard, EachInputOfAFrameIsHandedOverInTurn) {
  for (bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit);
    const std::vector<std::uint32_t> words = TwoInputModel(multi_unit);
    const std::uint32_t* models[4] = {words.data()};
    const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
    // Each input takes 5*7*4 floats although it has three channels, while the output below takes
    // six floats per pixel with none extra.
    const std::vector<float> a = Ramp(5 * 7 * 4, 3.0f), b = Ramp(5 * 7 * 4, -2.0f);
    const float* inputs[2] = {a.data(), b.data()};
    std::vector<float> outputs[2];
    // The same model and inputs run first on the simulator and then on the board type under test.
    for (std::uint32_t type : {std::uint32_t{KOVA_BOARD_TYPE_SIMULATOR}, GetParam()}) {
      std::uint32_t handle = 0;
      ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
      ASSERT_EQ(KOVA_Initialize(handle, type, 0, 0, models, sizes), KOVA_RESULT_OK);
      ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
      std::uint32_t status = 1;
      while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
      std::vector<float>& output = outputs[type == KOVA_BOARD_TYPE_SIMULATOR ? 0 : 1];
      // The -99 fill makes any element GetOutput does not write stand out in the comparison.
      output.assign(5 * 7 * 6, -99.0f);
      float* tensors[1] = {output.data()};
      ASSERT_EQ(KOVA_GetOutput(handle, 0, tensors, nullptr), KOVA_RESULT_OK);
      KOVA_Destroy(handle);
    }
    EXPECT_TRUE(SameBits(outputs[1], outputs[0]));
    // Channels 0 to 2 from the first input, 3 to 5 from the second.
    EXPECT_EQ(outputs[1][0], std::fabs(a[0]));
    // b[0] = -2.0 passes through without abs, so a wrong input order would show here.
    EXPECT_EQ(outputs[1][3], b[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(BoardTypes, QB5590VirtualBoard,
                         ::testing::Values(std::uint32_t{KOVA_BOARD_TYPE_QB5590},
                                           std::uint32_t{KOVA_BOARD_TYPE_TZ_NOLVAR}));

class QB5590VirtualBoardEdges : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u)); }
  VirtualBoards boards;
};

TEST_F(QB5590VirtualBoardEdges, BoardsAreCountedAndBlinkOnClusterZeroCoreZero) {
  // Three boards means indices 0 to 2: Blink on 2 succeeds and Blink on 3 returns NO_BOARD.
  ASSERT_EQ(boards.control.SetBoards(3, nullptr), VB_RESULT_OK);
  std::uint32_t count = 0;
  ASSERT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_QB5590, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 3u);
  // The log is cleared so that only the calls made by Blink are counted below.
  boards.control.ClearCallLog();
  ASSERT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB5590, 2), KOVA_RESULT_OK);
  const auto loads = boards.Calls(VB_PL_LoadProgram);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].board, 2u);
  EXPECT_EQ(loads[0].cluster, 0u);
  EXPECT_EQ(loads[0].core, 0u);
  EXPECT_EQ(loads[0].length, 3757u);
  EXPECT_EQ(loads[0].result, VB_RESULT_OK);
  // Blink must close its handles even after a successful run.
  EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u));
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB5590, 3), KOVA_RESULT_NO_BOARD);
}

TEST_F(QB5590VirtualBoardEdges, AModelWhoseCrcDoesNotMatchIsRefusedBeforeTheBoardIsTouched) {
  const FixtureModel m("onnx_sigmoid", false);
  std::vector<std::uint32_t> words(m.model.words(), m.model.words() + m.model.size());
  // Flipping bit 8 of the first word must make Initialize refuse the model.
  words[0] ^= 0x100;
  const std::uint32_t* models[4] = {words.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, 0, 0, models, sizes),
            KOVA_RESULT_MODEL_LOADING_ERROR);
  EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u));
  // The log starts empty for each new fixture, so empty lists mean Initialize checked the model
  // before it wrote to the board or got access to a core.
  EXPECT_TRUE(boards.Calls(VB_PL_WriteMemBlock).empty());
  EXPECT_TRUE(boards.Calls(VB_PL_GetAccess).empty());
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  KOVA_Destroy(handle);
}

TEST_F(QB5590VirtualBoardEdges, UnitsWithoutModelAreNotInitialised) {
  const FixtureModel m("onnx_sigmoid", false);
  // Only unit 2 gets a model; units 0, 1 and 3 have null words and size 0.
  const std::uint32_t* models[4] = {nullptr, nullptr, m.model.words(), nullptr};
  const std::uint32_t sizes[4] = {0, 0, m.model.size(), 0};
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  ASSERT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, 0, 0, models, sizes), KOVA_RESULT_OK);
  // Cluster 2 alone runs programs: its four vector cores and its control processor.
  EXPECT_EQ(boards.OpenHandles(), std::make_pair(1u, 5u));
  // Every program load lands on cluster 2, so the clusters without a model are never touched.
  for (const VirtualBoardCall& load : boards.Calls(VB_PL_LoadProgram)) EXPECT_EQ(load.cluster, 2u);
  const float* inputs[1] = {m.input.data()};
  std::uint32_t status = 0;
  for (std::uint32_t unit : {0u, 1u, 3u}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(KOVA_Process(handle, unit, inputs), KOVA_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(KOVA_GetStatus(handle, unit, &status), KOVA_RESULT_NOT_INITIALIZED);
    KOVA_MODEL_INFO info{};
    // Setting 99 first means a call that leaves the counts untouched cannot pass as an empty unit.
    info.input_count = info.output_count = 99;
    EXPECT_EQ(KOVA_GetModelInfo(handle, unit, &info), KOVA_RESULT_OK);
    EXPECT_EQ(info.input_count, 0u);
    EXPECT_EQ(info.output_count, 0u);
  }
  // Unit 2, the one with a model, accepts a frame.
  EXPECT_EQ(KOVA_Process(handle, 2, inputs), KOVA_RESULT_OK);
  KOVA_Destroy(handle);
}

// The simulator and the boards answer a null output buffer alike: that
// output is left out and the call succeeds.
TEST_F(QB5590VirtualBoardEdges, NullOutputBuffersAreLeftOutOnTheSimulatorAndTheBoards) {
  ModelBuilder builder;
  const std::uint32_t input = builder.Input(4, 3, 2);
  builder.Output(builder.Abs(input));
  // Two outputs from one input: abs first, clip to [-0.5, 0.5] second.
  builder.Output(builder.Clip(input, -0.5f, 0.5f));
  const std::vector<std::uint32_t> words = builder.Build();
  const std::vector<float> values = Ramp(4 * 3 * 2, 2.0f);
  std::vector<float> clipped(values.size());
  // The expected second output, computed on the host; the Ramp from 2.0 covers values below,
  // inside and above the clip range.
  std::transform(values.begin(), values.end(), clipped.begin(),
                 [](float v) { return std::clamp(v, -0.5f, 0.5f); });
  for (const std::uint32_t board_type : {KOVA_BOARD_TYPE_SIMULATOR, KOVA_BOARD_TYPE_QB5590}) {
    SCOPED_TRACE(board_type);
    std::uint32_t handle = 0;
    ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
    const std::uint32_t* models[4] = {words.data()};
    const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
    ASSERT_EQ(KOVA_Initialize(handle, board_type, 0, 0, models, sizes), KOVA_RESULT_OK);
    const float* inputs[1] = {values.data()};
    ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
    std::uint32_t status = 1;
    while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
    // The 9.0 fill shows whether GetOutput wrote the second output.
    std::vector<float> second(values.size(), 9.0f);
    // A null first entry: only the second output is copied.
    float* second_only[2] = {nullptr, second.data()};
    EXPECT_EQ(KOVA_GetOutput(handle, 0, second_only, nullptr), KOVA_RESULT_OK);
    EXPECT_EQ(second, clipped);
    float* none[2] = {nullptr, nullptr};
    double fps = -1.0;
    // With both outputs null the call still succeeds and still writes fps, which starts at -1 so
    // that a missing write shows.
    EXPECT_EQ(KOVA_GetOutput(handle, 0, none, &fps), KOVA_RESULT_OK);
    EXPECT_GE(fps, 0.0);
    KOVA_Destroy(handle);
  }
}

// A multi-unit model is driven through unit 0; an input of 7 rows goes to
// the clusters as 2, 2, 2 and 1 rows, each behind its own handshake.
TEST_F(QB5590VirtualBoardEdges, MultiUnitFramesGoThroughUnitZeroWithTheRowsSplit) {
  ModelBuilder builder;
  // A 5-by-7 input with 2 channels; the seven rows are split among the four clusters.
  builder.Output(builder.Abs(builder.Input(5, 7, 2)));
  const std::vector<std::uint32_t> words = builder.Build(true);
  const std::uint32_t* models[4] = {words.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(words.size())};
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  ASSERT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, 0, 0, models, sizes), KOVA_RESULT_OK);

  const std::vector<float> input = Ramp(5 * 7 * 2, 4.0f);
  const float* inputs[1] = {input.data()};
  std::vector<float> output(input.size());
  float* outputs[1] = {output.data()};
  std::uint32_t status = 0;
  // Frame calls on any unit other than 0 are refused, yet GetModelInfo on unit 1 still succeeds.
  EXPECT_EQ(KOVA_Process(handle, 1, inputs), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetStatus(handle, 1, &status), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_GetOutput(handle, 1, outputs, nullptr), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle, 1, &info), KOVA_RESULT_OK);
  ASSERT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_OK);
  EXPECT_EQ(info.is_multi_unit, 1u);

  boards.control.ClearCallLog();
  ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
  const std::uint32_t row_words = 5 * 2;
  // 7 rows split as 2+2+2+1; for example cluster 3 gets one write of 1*10 = 10 words.
  const std::uint32_t rows[4] = {2, 2, 2, 1};
  for (std::uint32_t cluster = 0; cluster < 4; ++cluster) {
    SCOPED_TRACE(cluster);
    const ddr::ModelHeader& part = PartOf(words.data(), cluster);
    // Only writes to this cluster at its own part's input tensor address are counted.
    const auto writes = boards.Calls(VB_PL_WriteMemBlock, cluster, TensorAddress(part, false, 0));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].length, rows[cluster] * row_words);
    // Two arrivals of the host around the rows.
    EXPECT_EQ(boards.Calls(VB_PL_WriteMemBlock, cluster, RecordAddress(0)).size(), 2u);
  }
  // The do-while polls at least once before the first check of status.
  do {
    ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
  } while (status == 1);
  ASSERT_EQ(KOVA_GetOutput(handle, 0, outputs, nullptr), KOVA_RESULT_OK);
  // Input size 5*7*2 = 70 with no extra floats per pixel, so output[k] must equal |input[k]| for
  // every k.
  for (std::size_t k = 0; k < input.size(); ++k) ASSERT_EQ(output[k], std::fabs(input[k])) << k;
  KOVA_Destroy(handle);
}

TEST_F(QB5590VirtualBoardEdges, ABusyUnitTakesNoFrameAndTheDebugBufferIsCapped) {
  const FixtureModel m("onnx_sigmoid", false);
  SimulatedBoard board({&m.model}, KOVA_BOARD_TYPE_QB5590);
  const std::uint32_t busy = RecordAddress(offsetof(ddr::CPUInterproc, is_busy));
  const std::uint32_t one = 1, zero = 0;
  // Writing 1 into is_busy makes the board look busy to the runtime.
  ASSERT_EQ(boards.control.PokeMemory(0, 0, VB_CONTROL_PROCESSOR, busy, &one, 1), VB_RESULT_OK);
  boards.control.ClearCallLog();
  // A busy unit returns INCOMPLETE and writes nothing to the board, while its status reads 1.
  EXPECT_EQ(board.Process(0, m.input), KOVA_RESULT_INCOMPLETE);
  EXPECT_TRUE(boards.Calls(VB_PL_WriteMemBlock).empty());
  EXPECT_EQ(board.Status(0), 1u);
  // Clearing is_busy lets the next Process go through.
  ASSERT_EQ(boards.control.PokeMemory(0, 0, VB_CONTROL_PROCESSOR, busy, &zero, 1), VB_RESULT_OK);
  ASSERT_EQ(board.Process(0, m.input), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  // The output is read so that no frame is left pending before the debug buffer check.
  board.Output(0);

  boards.control.ClearCallLog();
  // The host asks for 5000 values into a buffer filled with -1.
  std::vector<float> debug(5000, -1.0f);
  ASSERT_EQ(KOVA_ReadDebugBuffer(board.handle(), 0, debug.data(), 5000), KOVA_RESULT_OK);
  const auto reads = boards.Calls(VB_PL_ReadMemBlock);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].address, RecordAddress(offsetof(ddr::CPUInterproc, debug)));
  // A single read of length 1024 from the debug field is made, and debug[1024] keeps its -1, so
  // nothing past the cap is written.
  EXPECT_EQ(reads[0].length, 1024u);
  EXPECT_EQ(debug[1024], -1.0f);
}

}  // namespace
}  // namespace kova::testing
