// The cluster program and the vector-core servers on a virtual board,
// driven through PL_* alone, against the simulator running the same model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "board_host.h"
#include "kova/runtime/simulator_functions.h"
#include "kova/work_split.h"
#include "model_builder.h"

namespace kova::testing {
namespace {

constexpr std::uint32_t kWidth = 6, kHeight = 7, kDepth = 3, kStoredDepth = 4;

std::vector<std::uint32_t> SigmoidModel(bool multi_unit) {
  ModelBuilder builder;
  const std::uint32_t input = builder.Input(kWidth, kHeight, kDepth);
  builder.Output(builder.Sigmoid(builder.Abs(input)));
  return builder.Build(multi_unit);
}

// Stored with the depth padded to even, as the host hands it over.
std::vector<float> Input() {
  std::vector<float> input(std::size_t{kWidth} * kHeight * kStoredDepth);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = std::sin(0.37f * static_cast<float>(i)) * 4.0f;
  return input;
}

// The model's output on the simulator, as the simulator stores it (padded depth).
std::vector<float> SimulatorOutput(const std::vector<std::uint32_t>& model) {
  std::uint32_t id = 0;
  EXPECT_EQ(KOVA_SIMULATOR_Create(&id), KOVA_SIMULATOR_OK);
  const std::uint32_t* models[4] = {model.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size())};
  EXPECT_EQ(KOVA_SIMULATOR_Initialize(id, models, sizes), KOVA_SIMULATOR_OK);
  const std::vector<float> input = Input();
  const float* inputs[] = {input.data()};
  EXPECT_EQ(KOVA_SIMULATOR_Process(id, 0, inputs), KOVA_SIMULATOR_OK);
  std::uint32_t status = 1;
  while (status == 1) EXPECT_EQ(KOVA_SIMULATOR_GetStatus(id, 0, &status), KOVA_SIMULATOR_OK);
  std::vector<float> output(std::size_t{kWidth} * kHeight * kDepth);
  float* outputs[] = {output.data()};
  EXPECT_EQ(KOVA_SIMULATOR_GetOutput(id, 0, outputs), KOVA_SIMULATOR_OK);
  KOVA_SIMULATOR_Destroy(id);
  return output;
}

const ddr::ModelHeader& PartAt(const std::vector<std::uint32_t>& model, std::size_t byte_offset) {
  return *reinterpret_cast<const ddr::ModelHeader*>(
      reinterpret_cast<const std::uint8_t*>(model.data()) + byte_offset);
}

// Starts every cluster a model uses: unit 0's image, or in multi-unit mode
// the four parts in a row, each started and met before the next is written
// (the way a host loads a board).
std::uint32_t StartModel(BoardHost& host, const std::vector<std::uint32_t>& model,
                         bool multi_unit) {
  std::size_t offset = 0;
  const std::uint32_t clusters = multi_unit ? CLUSTERS : 1;
  for (std::uint32_t cluster = 0; cluster < clusters; ++cluster) {
    const ddr::ModelHeader& part = PartAt(model, offset);
    const std::uint32_t bytes = cluster == 0 ? part.total_length : part.header_length;
    host.StartCluster(cluster, part, bytes);
    EXPECT_TRUE(host.Handshake(cluster)) << "cluster " << cluster << " did not answer its start";
    offset += bytes;
  }
  return clusters;
}

// One frame as a host runs it: per cluster the input handshake pair around
// its rows, then the busy flag until the frame is over; the output comes
// from unit 0's window with the stored depth's pad dropped.
std::vector<float> RunFrame(BoardHost& host, const std::vector<std::uint32_t>& model,
                            std::uint32_t clusters) {
  const std::vector<float> input = Input();
  const std::size_t row_floats = std::size_t{kWidth} * kStoredDepth;
  std::size_t row = 0;
  for (std::uint32_t cluster = 0; cluster < clusters; ++cluster) {
    const ddr::TensorsInfo::TensorInfo& tensor = PartAt(model, 0).input_tensors_info.tensor_info[0];
    const std::uint32_t rows = UnitRows(kHeight, cluster, clusters > 1);
    EXPECT_TRUE(host.Handshake(cluster));
    host.WriteWindow(cluster, tensor.address, input.data() + row * row_floats,
                     static_cast<std::uint32_t>(rows * row_floats));
    EXPECT_TRUE(host.Handshake(cluster));
    row += rows;
  }
  EXPECT_TRUE(host.WaitForWord(0, offsetof(ddr::CPUInterproc, is_busy), 0))
      << "the frame did not end";
  const ddr::TensorsInfo::TensorInfo& result = PartAt(model, 0).output_tensors_info.tensor_info[0];
  const std::vector<std::uint32_t> stored = host.ReadWindow(
      0, result.address, static_cast<std::uint32_t>(std::size_t{kWidth} * kHeight * kStoredDepth));
  std::vector<float> output(std::size_t{kWidth} * kHeight * kDepth);
  for (std::size_t pixel = 0; pixel < std::size_t{kWidth} * kHeight; ++pixel) {
    std::memcpy(&output[pixel * kDepth], &stored[pixel * kStoredDepth], kDepth * sizeof(float));
  }
  return output;
}

// The handshake of the shared record, step by step as on the simulator:
// the host counts in word 0, the cluster program in word 1. Bound to its
// model, the program meets the host's first count, then waits at the next
// barrier (the frame's opening) until the host counts again, and marks
// itself busy before the barrier behind which the host writes the input.
TEST(VirtualBoardCluster, ClusterProgramAnswersTheHandshakeStepByStep) {
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  const std::vector<std::uint32_t> model = SigmoidModel(false);
  host.StartCluster(2, PartAt(model, 0), PartAt(model, 0).total_length);
  constexpr std::uint64_t kHostWord = offsetof(ddr::CPUInterproc, host_cpu_sync);
  constexpr std::uint64_t kClusterWord = kHostWord + 4;
  constexpr std::uint64_t kBusy = offsetof(ddr::CPUInterproc, is_busy);
  EXPECT_EQ(host.ReadWindow(2, kHostWord, 1)[0], 0u);
  ASSERT_TRUE(host.Handshake(2));
  EXPECT_TRUE(host.WaitForWord(2, kClusterWord, 2)) << "no arrival at the frame's opening";
  EXPECT_EQ(host.ReadWindow(2, kHostWord, 1)[0], 1u);
  EXPECT_EQ(host.ReadWindow(2, kBusy, 1)[0], 0u);
  ASSERT_TRUE(host.Handshake(2));
  EXPECT_TRUE(host.WaitForWord(2, kClusterWord, 3)) << "no arrival before the input";
  EXPECT_EQ(host.ReadWindow(2, kBusy, 1)[0], 1u);
  EXPECT_EQ(host.ReadWindow(2, kClusterWord, 1)[0], 3u) << "went on without the host";
}

// The same code as the simulator's, so the same bits, single-unit and with
// the model spread over the four clusters (which reach each other's
// windows).
TEST(VirtualBoardCluster, FramesEqualTheSimulatorsBitForBit) {
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    const std::vector<std::uint32_t> model = SigmoidModel(multi_unit);
    const std::vector<float> expected = SimulatorOutput(model);
    VirtualBoardLibraryHandle library;
    BoardHost host(library, 1);
    const std::uint32_t clusters = StartModel(host, model, multi_unit);
    for (int frame = 0; frame < 2; ++frame) {
      const std::vector<float> output = RunFrame(host, model, clusters);
      ASSERT_EQ(output.size(), expected.size());
      EXPECT_EQ(std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)), 0)
          << "frame " << frame;
    }
  }
}

// A reset ends the programs wherever they wait; loading them again starts
// from fresh records (the vector cores' zeroed), and frames run as before.
TEST(VirtualBoardCluster, ProgramsLoadedAfterAResetRunAgain) {
  const std::vector<std::uint32_t> model = SigmoidModel(false);
  const std::vector<float> expected = SimulatorOutput(model);
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  StartModel(host, model, false);
  RunFrame(host, model, 1);
  ASSERT_TRUE(host.Handshake(0));  // the next frame is open: the cluster waits for its input
  ASSERT_EQ(library.ResetBoard(host.board), VB_RESULT_OK);
  StartModel(host, model, false);
  const std::vector<float> output = RunFrame(host, model, 1);
  EXPECT_EQ(std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace kova::testing
