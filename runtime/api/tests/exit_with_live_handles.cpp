// A client that returns from main with runtime instances still open, as a
// program that forgets KOVA_Destroy or fails on its way out does. The process
// must end with the status main returns and nothing else: no crash, no
// sanitizer report, no wait for the simulated or virtual boards.
//   kova_exit_with_live_handles idle|frame|calling [BOARD_TYPE [MODEL.onnx]]
// idle: instances loaded single-unit and multi-unit, one never initialised;
// frame: a frame still running (of MODEL.onnx, compiled for the QB5590
// family, where given); calling: another thread still inside the runtime's
// calls on the instance. BOARD_TYPE is 0 (the simulator) by default; a
// QB5590-family type runs on the virtual boards.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>
#include <vector>

#include "kova.h"
#include "kova_compiler.h"
#include "simulator_client.h"

namespace {

using kova::testing::InitializeBoard;

// Exit statuses that tell a failed setup from a failed exit.
constexpr int kSetupFailed = 2;
constexpr int kUnknownScenario = 3;

std::uint32_t board_type = KOVA_BOARD_TYPE_SIMULATOR;
const char* onnx_file = nullptr;

// Each instance on a board of its own (the simulator ignores the number).
bool CreateAndInitialize(std::uint32_t& handle,
                         const std::vector<std::vector<std::uint32_t>>& images,
                         std::uint32_t board_number = 0) {
  return KOVA_Create(&handle) == KOVA_RESULT_OK &&
         InitializeBoard(handle, images, board_type, board_number) == KOVA_RESULT_OK;
}

bool LeaveIdleInstances() {
  const std::vector<std::uint32_t> model = kova::testing::AbsModel();
  // The simulator counts as one board.
  const std::uint32_t second_board = board_type == KOVA_BOARD_TYPE_SIMULATOR ? 0 : 1;
  std::uint32_t single = 0, multi = 0, bare = 0;
  return CreateAndInitialize(single, {model, model, model, model}) &&
         CreateAndInitialize(multi, {kova::testing::AbsModel(/*multi_unit=*/true)}, second_board) &&
         KOVA_Create(&bare) == KOVA_RESULT_OK;
}

// The ONNX file compiled single-unit for the QB5590 family; empty when it
// cannot be.
std::vector<std::uint32_t> CompiledModel(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> onnx{std::istreambuf_iterator<char>(file), {}};
  std::uint32_t* words = nullptr;
  std::uint32_t size = 0;
  if (KOVA_COMPILER_CompileONNX(0, 1, onnx.data(), static_cast<std::uint32_t>(onnx.size()), &words,
                                &size) != 0) {
    return {};
  }
  std::vector<std::uint32_t> model(words, words + size);
  KOVA_COMPILER_FreeModel(1, words);
  return model;
}

bool LeaveARunningFrame() {
  const std::vector<std::uint32_t> model =
      onnx_file != nullptr ? CompiledModel(onnx_file) : kova::testing::LongFrameModel();
  std::uint32_t handle = 0;
  KOVA_MODEL_INFO info{};
  if (model.empty() || !CreateAndInitialize(handle, {model}) ||
      KOVA_GetModelInfo(handle, 0, &info) != KOVA_RESULT_OK) {
    return false;
  }
  const KOVA_TENSOR_SHAPE& shape = info.inputs[0];
  const std::vector<float> input(
      std::size_t{shape.width} * shape.height * (shape.depth + 1) / 2 * 2, 0.5f);
  const float* inputs[] = {input.data()};
  return KOVA_Process(handle, 0, inputs) == KOVA_RESULT_OK;
}

// The thread runs frames until the process ends under it.
bool LeaveAThreadCalling() {
  std::uint32_t handle = 0;
  if (!CreateAndInitialize(handle, {kova::testing::AbsModel()})) return false;
  std::thread([handle] {
    // Its own buffer: a static one would be destroyed at exit under it.
    const std::vector<float> input(kova::testing::kAbsFloats, -1.0f);
    const float* inputs[] = {input.data()};
    for (;;) {
      std::uint32_t status = 0;
      KOVA_Process(handle, 0, inputs);
      KOVA_GetStatus(handle, 0, &status);
    }
  }).detach();
  std::uint32_t status = 0;
  return KOVA_GetStatus(handle, 0, &status) == KOVA_RESULT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc >= 2 && argc <= 4 ? argv[1] : "";
  if (argc >= 3) board_type = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc == 4) onnx_file = argv[3];
  bool ready = false;
  if (scenario == "idle") {
    ready = LeaveIdleInstances();
  } else if (scenario == "frame") {
    ready = LeaveARunningFrame();
  } else if (scenario == "calling") {
    ready = LeaveAThreadCalling();
  } else {
    std::fputs("usage: kova_exit_with_live_handles idle|frame|calling [BOARD_TYPE [MODEL.onnx]]\n",
               stderr);
    return kUnknownScenario;
  }
  return ready ? 0 : kSetupFailed;
}
