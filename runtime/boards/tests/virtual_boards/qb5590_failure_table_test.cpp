// A board access call failing at each step of the runtime's work on a
// QB5590-family virtual board: the step's code, no board handle left open
// after a failed Initialize or Blink, and after a failed frame step the
// board as it was, ready for the next frame.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "virtual_board_session.h"

namespace kova::testing {
namespace {

// Every address below is passed through RecordAddress, so a table row names a field of
// ddr::CPUInterproc or the model header and not a raw board location.
constexpr std::uint32_t kCpu = VB_CONTROL_PROCESSOR;
constexpr std::uint32_t kHostCounter = RecordAddress(offsetof(ddr::CPUInterproc, host_cpu_sync));
// The word 4 bytes after host_cpu_sync; the table rows that fail there are the ones named
// handshake_answer.
constexpr std::uint32_t kClusterCounter = kHostCounter + 4;
constexpr std::uint32_t kCpusSync = RecordAddress(offsetof(ddr::CPUInterproc, cpus_sync));
constexpr std::uint32_t kBusy = RecordAddress(offsetof(ddr::CPUInterproc, is_busy));
constexpr std::uint32_t kFps = RecordAddress(offsetof(ddr::CPUInterproc, fps));
constexpr std::uint32_t kDebug = RecordAddress(offsetof(ddr::CPUInterproc, debug));
constexpr std::uint32_t kModel = RecordAddress(MODEL_HEADER_OFFSET);
// Stands for the tensor address of the model at hand.
constexpr std::uint32_t kInput = 0xF0000001;
constexpr std::uint32_t kOutput = 0xF0000002;

// One row of a failure table: the board call to make fail, the cluster, core and address it must
// target, and the KOVA code the runtime must return for it.
struct Step {
  const char* name;
  VirtualBoardFunction function;
  std::uint32_t cluster;
  std::uint32_t core;
  std::uint32_t address;
  KOVA_RESULT expected;
};

// PrintToStringParamName uses this to name each instance after the row, e.g.
// Steps/InitializeFailures.GiveTheStepsCodeAndLeaveNoHandleOpen/descriptor, so every name in one
// table must differ.
std::ostream& operator<<(std::ostream& out, const Step& step) { return out << step.name; }

class FailureTable : public ::testing::TestWithParam<Step> {
 protected:
  // gtest builds a new fixture for each test, so each row starts from fresh virtual boards with no
  // failure armed.
  VirtualBoards boards;
};

class InitializeFailures : public FailureTable {};

// Every step of Initialize and Blink; the instance is left without back end.
TEST_P(InitializeFailures, GiveTheStepsCodeAndLeaveNoHandleOpen) {
  const Step& step = GetParam();
  const FixtureModel m("onnx_sigmoid", false);
  // The failure is armed before KOVA_Create, so any matching call made from Initialize on meets
  // it.
  boards.Fail(step.function, step.cluster, step.core, step.address);
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  // Only unit 0 gets a model; aggregate initialisation leaves the other three pointers null and
  // their sizes 0.
  const std::uint32_t* models[4] = {m.model.words()};
  const std::uint32_t sizes[4] = {m.model.size()};
  EXPECT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, 0, 0, models, sizes), step.expected);
  // Both counts must be zero: a failure at any step must close every board handle the earlier
  // steps opened.
  EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u));
  KOVA_MODEL_INFO info{};
  // NOT_INITIALIZED shows that the failed Initialize kept no model on unit 0.
  EXPECT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_NOT_INITIALIZED);
  KOVA_Destroy(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InitializeFailures,
    ::testing::Values(
        Step{"descriptor", VB_PL_GetBoardDesc, VB_ANY, VB_ANY, VB_ANY, KOVA_RESULT_NO_BOARD},
        Step{"reset", VB_PL_ResetBoard, VB_ANY, VB_ANY, VB_ANY, KOVA_RESULT_BOARD_RESET_ERROR},
        Step{"init_code", VB_PL_LoadInitCode, VB_ANY, VB_ANY, VB_ANY,
             KOVA_RESULT_INIT_CODE_LOADING_ERROR},
        Step{"vector_core_access", VB_PL_GetAccess, 0, 2, VB_ANY,
             KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR},
        Step{"control_processor_access", VB_PL_GetAccess, 0, kCpu, VB_ANY,
             KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR},
        Step{"vector_core_program", VB_PL_LoadProgram, 0, 3, VB_ANY,
             KOVA_RESULT_FILE_LOADING_ERROR},
        Step{"cluster_program", VB_PL_LoadProgram, 0, kCpu, VB_ANY, KOVA_RESULT_FILE_LOADING_ERROR},
        Step{"record_write", VB_PL_WriteMemBlock, 0, kCpu, kCpusSync,
             KOVA_RESULT_MEMORY_WRITE_ERROR},
        Step{"model_write", VB_PL_WriteMemBlock, 0, kCpu, kModel, KOVA_RESULT_MEMORY_WRITE_ERROR},
        Step{"handshake_read", VB_PL_ReadMemBlock, 0, kCpu, kHostCounter,
             KOVA_RESULT_MEMORY_WRITE_ERROR},
        Step{"handshake_answer", VB_PL_ReadMemBlock, 0, kCpu, kClusterCounter,
             KOVA_RESULT_MEMORY_WRITE_ERROR}),
    ::testing::PrintToStringParamName());

class BlinkFailures : public FailureTable {};

// No instance is created: Blink works on the board index alone, and it must still close whatever
// it opened before the failing step.
TEST_P(BlinkFailures, GiveTheStepsCodeAndLeaveNoHandleOpen) {
  const Step& step = GetParam();
  boards.Fail(step.function, step.cluster, step.core, step.address);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_QB5590, 1), step.expected);
  EXPECT_EQ(boards.OpenHandles(), std::make_pair(0u, 0u));
}

INSTANTIATE_TEST_SUITE_P(Steps, BlinkFailures,
                         ::testing::Values(Step{"reset", VB_PL_ResetBoard, VB_ANY, VB_ANY, VB_ANY,
                                                KOVA_RESULT_BOARD_RESET_ERROR},
                                           Step{"init_code", VB_PL_LoadInitCode, VB_ANY, VB_ANY,
                                                VB_ANY, KOVA_RESULT_INIT_CODE_LOADING_ERROR},
                                           Step{"access", VB_PL_GetAccess, 0, 0, VB_ANY,
                                                KOVA_RESULT_CORE_HANDLE_RETRIEVAL_ERROR},
                                           Step{"program", VB_PL_LoadProgram, 0, 0, VB_ANY,
                                                KOVA_RESULT_FILE_LOADING_ERROR}),
                         ::testing::PrintToStringParamName());

// A frame step that fails leaves the board loaded; once the link works
// again the next frame comes out as before. The multi-unit model runs its
// frames on all four clusters, the step fails on one of them alone.
enum class Operation { kProcess, kGetStatus, kGetOutput, kReadDebugBuffer };

// multi_unit picks the multi-unit build of the fixture; it defaults to false, so single-cluster
// rows can leave it out.
struct FrameStep {
  Step step;
  Operation operation;
  bool multi_unit = false;
};

// The suffix keeps names unique where one step name appears twice, e.g. input_write and
// input_write_multi_unit.
std::ostream& operator<<(std::ostream& out, const FrameStep& frame) {
  return out << frame.step.name << (frame.multi_unit ? "_multi_unit" : "");
}

class FrameFailures : public ::testing::TestWithParam<FrameStep> {
 protected:
  VirtualBoards boards;
};

// It is shared by the reference frame and the frame after the fault, so both frames run through
// the same sequence of calls.
std::vector<float> RunFrame(SimulatedBoard& board, const std::vector<float>& input) {
  // A frame that the failure left running ends first.
  board.WaitForFrame(0);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_EQ(board.Process(0, input), KOVA_RESULT_OK);
  board.WaitForFrame(0);
  return board.Output(0);
}

TEST_P(FrameFailures, GiveTheStepsCodeAndTheNextFrameWorks) {
  const Step& step = GetParam().step;
  const FixtureModel m("small_network", GetParam().multi_unit);
  SimulatedBoard board({&m.model}, KOVA_BOARD_TYPE_QB5590);
  // The reference output is taken on this same board before anything fails, so the final check
  // compares the board with itself.
  const std::vector<float> expected = RunFrame(board, m.input);
  // This snapshot is taken after one good frame; the same counts must hold after the fault, so the
  // failing call must neither close nor open a handle.
  const auto handles = boards.OpenHandles();

  // Single-cluster rows use cluster 0, so they read the first part; multi-unit rows read the part
  // held by the cluster that fails.
  const ddr::ModelHeader& part = PartOf(m.model.words(), step.cluster);
  // A row naming kInput or kOutput fails at the first input or output tensor of that part; any
  // other address is used as given.
  const std::uint32_t address = step.address == kInput    ? TensorAddress(part, false, 0)
                                : step.address == kOutput ? TensorAddress(part, true, 0)
                                                          : step.address;
  boards.Fail(step.function, step.cluster, step.core, address);
  const float* inputs[1] = {m.input.data()};
  std::vector<float> output(expected.size());
  float* outputs[1] = {output.data()};
  std::vector<float> debug(16);
  std::uint32_t status = 0;
  double fps = 0;
  // The exports are called directly rather than through SimulatedBoard, so the exact code of the
  // failing step reaches the EXPECT.
  const std::uint32_t handle = board.handle();
  switch (GetParam().operation) {
    case Operation::kProcess: EXPECT_EQ(KOVA_Process(handle, 0, inputs), step.expected); break;
    case Operation::kGetStatus: EXPECT_EQ(KOVA_GetStatus(handle, 0, &status), step.expected); break;
    case Operation::kGetOutput:
      EXPECT_EQ(KOVA_GetOutput(handle, 0, outputs, &fps), step.expected);
      break;
    case Operation::kReadDebugBuffer:
      EXPECT_EQ(KOVA_ReadDebugBuffer(handle, 0, debug.data(), 16), step.expected);
      break;
  }
  // Failures are cleared before the checks, so the next frame runs over a working link and shows
  // whether the board state survived.
  boards.control.ClearFailures();
  EXPECT_EQ(boards.OpenHandles(), handles);
  // SameBits demands the very same bits as the frame taken before the fault, not just close
  // values.
  EXPECT_TRUE(SameBits(RunFrame(board, m.input), expected));
}

// Short aliases keep each row of the table below on one or two lines.
constexpr KOVA_RESULT kWrite = KOVA_RESULT_MEMORY_WRITE_ERROR;
constexpr KOVA_RESULT kRead = KOVA_RESULT_MEMORY_READ_ERROR;

// The multi-unit rows fail on cluster 2 or on cluster 1 alone while the other clusters work
// normally.
INSTANTIATE_TEST_SUITE_P(
    Steps, FrameFailures,
    ::testing::Values(
        FrameStep{{"busy_read", VB_PL_ReadMemBlock, 0, kCpu, kBusy, kWrite}, Operation::kProcess},
        FrameStep{{"handshake_read", VB_PL_ReadMemBlock, 0, kCpu, kHostCounter, kWrite},
                  Operation::kProcess},
        FrameStep{{"handshake_write", VB_PL_WriteMemBlock, 0, kCpu, kHostCounter, kWrite},
                  Operation::kProcess},
        FrameStep{{"handshake_answer", VB_PL_ReadMemBlock, 0, kCpu, kClusterCounter, kWrite},
                  Operation::kProcess},
        FrameStep{{"input_write", VB_PL_WriteMemBlock, 0, kCpu, kInput, kWrite},
                  Operation::kProcess},
        FrameStep{{"input_write", VB_PL_WriteMemBlock, 2, kCpu, kInput, kWrite},
                  Operation::kProcess,
                  true},
        FrameStep{{"handshake_answer", VB_PL_ReadMemBlock, 1, kCpu, kClusterCounter, kWrite},
                  Operation::kProcess,
                  true},
        FrameStep{{"status_read", VB_PL_ReadMemBlock, 0, kCpu, kBusy, kRead},
                  Operation::kGetStatus},
        FrameStep{{"output_read", VB_PL_ReadMemBlock, 0, kCpu, kOutput, kRead},
                  Operation::kGetOutput},
        FrameStep{{"fps_read", VB_PL_ReadMemBlock, 0, kCpu, kFps, kRead}, Operation::kGetOutput},
        FrameStep{{"debug_read", VB_PL_ReadMemBlock, 0, kCpu, kDebug, kRead},
                  Operation::kReadDebugBuffer}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kova::testing
