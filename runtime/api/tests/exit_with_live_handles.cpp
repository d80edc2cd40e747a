// A client that returns from main with runtime instances still open, as a
// program that forgets KOVA_Destroy or fails on its way out does. The process
// must end with the status main returns and nothing else: no crash, no
// sanitizer report, no wait for the simulated boards.
//   kova_exit_with_live_handles idle|frame|calling
// idle: instances loaded single-unit and multi-unit, one never initialised;
// frame: a frame still running; calling: another thread still inside the
// runtime's calls on the instance.

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "kova.h"
#include "simulator_client.h"

namespace {

using kova::testing::InitializeSimulator;

// Exit statuses that tell a failed setup from a failed exit.
constexpr int kSetupFailed = 2;
constexpr int kUnknownScenario = 3;

bool CreateAndInitialize(std::uint32_t& handle,
                         const std::vector<std::vector<std::uint32_t>>& images) {
  return KOVA_Create(&handle) == KOVA_RESULT_OK &&
         InitializeSimulator(handle, images) == KOVA_RESULT_OK;
}

bool LeaveIdleInstances() {
  const std::vector<std::uint32_t> model = kova::testing::AbsModel();
  std::uint32_t single = 0, multi = 0, bare = 0;
  return CreateAndInitialize(single, {model, model, model, model}) &&
         CreateAndInitialize(multi, {kova::testing::AbsModel(/*multi_unit=*/true)}) &&
         KOVA_Create(&bare) == KOVA_RESULT_OK;
}

bool LeaveARunningFrame() {
  std::uint32_t handle = 0;
  if (!CreateAndInitialize(handle, {kova::testing::LongFrameModel()})) return false;
  const std::vector<float> input(kova::testing::kLongFrameFloats, 0.5f);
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
  const std::string_view scenario = argc == 2 ? argv[1] : "";
  bool ready = false;
  if (scenario == "idle") {
    ready = LeaveIdleInstances();
  } else if (scenario == "frame") {
    ready = LeaveARunningFrame();
  } else if (scenario == "calling") {
    ready = LeaveAThreadCalling();
  } else {
    std::fputs("usage: kova_exit_with_live_handles idle|frame|calling\n", stderr);
    return kUnknownScenario;
  }
  return ready ? 0 : kSetupFailed;
}
