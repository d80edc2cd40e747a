// Whole runs on a QB5590-family virtual board, one after another, leave
// nothing behind: no thread, no open file, no board handle. Needs no
// compiler, so that the sanitizer builds can run it cheaply.

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kova.h"
#include "model_builder.h"
#include "process_threads.h"
#include "virtual_board_library_handle.h"

namespace kova::testing {
namespace {

// /proc/self/fd lists one entry per open descriptor, and also "." and ".." and the descriptor this
// directory stream holds. Those extras appear in every count, so a before/after comparison stays
// even. If the directory cannot be opened the count is 0.
int OpenFileDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

std::pair<std::uint32_t, std::uint32_t> OpenHandles(const VirtualBoardControl& control) {
  // Starting at 99 means a CountOpenHandles call that writes nothing cannot pass as the expected
  // pair (0, 0).
  std::pair<std::uint32_t, std::uint32_t> counts{99, 99};
  control.CountOpenHandles(&counts.first, &counts.second);
  return counts;
}

TEST(QB5590VirtualBoardRuns, TwentyRunsLeaveNothingBehind) {
  VirtualBoardLibraryHandle library;
  ModelBuilder builder;
  // The model computes clip(abs(x), 0.5, 2.0).
  builder.Output(builder.Clip(builder.Abs(builder.Input(6, 5, 3)), 0.5f, 2.0f));
  for (bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit);
    const std::vector<std::uint32_t> model = builder.Build(multi_unit);
    // The input holds 6*5*4 floats for a three-channel input, four floats per pixel, while the
    // output below holds 6*5*3.
    std::vector<float> input(6 * 5 * 4);
    // input[k] = 1.5 - 0.125k, so input[0] = 1.5 and input[4] = 1.0.
    for (std::size_t k = 0; k < input.size(); ++k) input[k] = 1.5f - 0.125f * static_cast<float>(k);
    // Both baselines are taken afresh for each build, before its twenty cycles.
    const int threads = BaselineThreadCount();
    const int files = OpenFileDescriptors();
    for (int cycle = 0; cycle < 20; ++cycle) {
      SCOPED_TRACE(cycle);
      std::uint32_t handle = 0;
      ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
      const std::uint32_t* models[4] = {model.data()};
      const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size())};
      // The third argument alternates between 0 and 1 from one cycle to the next.
      ASSERT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_QB5590, cycle % 2, 0, models, sizes),
                KOVA_RESULT_OK);
      const float* inputs[1] = {input.data()};
      ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
      std::uint32_t status = 1;
      while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
      std::vector<float> output(6 * 5 * 3);
      float* outputs[1] = {output.data()};
      ASSERT_EQ(KOVA_GetOutput(handle, 0, outputs, nullptr), KOVA_RESULT_OK);
      // input[0] = 1.5 gives abs 1.5, which lies inside [0.5, 2.0] and comes through unchanged.
      EXPECT_EQ(output[0], 1.5f);
      // Output 3 comes from input[4] = 1.0, which stays 1.0 after abs and clip.
      EXPECT_EQ(output[3], 1.0f);  // the second pixel starts behind the first one's padding
      KOVA_Release(handle);
      // The check comes between Release and Destroy, so Release alone must close every board
      // handle.
      EXPECT_EQ(OpenHandles(*library.control), std::make_pair(0u, 0u));
      KOVA_Destroy(handle);
    }
    // Threads and descriptors are checked only after all twenty cycles, so a leak of one per cycle
    // would show as a difference of 20.
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenFileDescriptors(), files);
  }
}

}  // namespace
}  // namespace kova::testing
