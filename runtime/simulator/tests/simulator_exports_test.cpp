// Board type 0 through the runtime library's exports, as a client sees it.
#include <gtest/gtest.h>

#include <vector>

#include "kova.h"
#include "model_builder.h"
#include "process_threads.h"

namespace kova::testing {
namespace {

// Runs board type 0 through the runtime library's public KOVA_ exports, the same calls a client
// makes. A client calls Create, Initialize with up to four model images, GetModelInfo, Process,
// polls GetStatus while it reads 1, then GetOutput and Destroy. AbsModel builds the one model
// every test here loads: the absolute value of a 3-wide, 2-high, 3-deep input. The board count and
// Blink test shows that only board index 0 exists.
std::vector<std::uint32_t> AbsModel() {
  ModelBuilder model;
  model.Output(model.Abs(model.Input(3, 2, 3)));
  return model.Build();
}

TEST(SimulatorExportsTest, BoardTypeZeroCountsOneBoard) {
  std::uint32_t count = 0;
  EXPECT_EQ(KOVA_GetBoardCount(KOVA_BOARD_TYPE_SIMULATOR, &count), KOVA_RESULT_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_SIMULATOR, 0), KOVA_RESULT_OK);
  EXPECT_EQ(KOVA_Blink(KOVA_BOARD_TYPE_SIMULATOR, 1), KOVA_RESULT_NO_BOARD);
}

TEST(SimulatorExportsTest, FrameOfADepthThreeTensor) {
  const std::vector<std::uint32_t> model = AbsModel();
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  // The arrays have one slot per unit; slots not named are zero-initialized, so only unit 0 gets a
  // model and the rest get a null image and size 0.
  const std::uint32_t* models[4] = {model.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size())};
  ASSERT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes),
            KOVA_RESULT_OK);
  KOVA_MODEL_INFO info{};
  ASSERT_EQ(KOVA_GetModelInfo(handle, 0, &info), KOVA_RESULT_OK);
  EXPECT_EQ(info.output_count, 1u);
  EXPECT_EQ(info.outputs[0].depth, 3u);

  // The input carries four floats per pixel, the fourth always 0, for 6 pixels: 24 values whose
  // nonzero entries have magnitudes 1 to 18, so Abs yields 1, 2, ..., 18.
  const std::vector<float> input = {-1,  2,  -3,  0, -4, 5,   -6, 0, 7,   -8, 9,   0,
                                    -10, 11, -12, 0, 13, -14, 15, 0, -16, 17, -18, 0};
  const float* inputs[] = {input.data()};
  ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
  std::uint32_t status = 1;
  while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
  // One float more than the 18 expected, filled with -99, catches a write past the result.
  std::vector<float> output(3 * 2 * 3 + 1, -99.0f);
  float* outputs[] = {output.data()};
  double fps = -1.0;
  ASSERT_EQ(KOVA_GetOutput(handle, 0, outputs, &fps), KOVA_RESULT_OK);
  EXPECT_EQ(fps, 0.0);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(output[i], static_cast<float>(i + 1)) << i;
  EXPECT_EQ(output[18], -99.0f);  // three floats per pixel, nothing more
  KOVA_Destroy(handle);
}

TEST(SimulatorExportsTest, CrcMismatchOnModelTwoIsAModelLoadingError) {
  const int threads_before = BaselineThreadCount();
  const std::vector<std::uint32_t> good = AbsModel();
  std::vector<std::uint32_t> broken = AbsModel();
  // Flipping one bit in word 9 of the third image makes it differ from the good image it was
  // copied from.
  broken[9] ^= 4;
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  const std::uint32_t* models[4] = {good.data(), good.data(), broken.data()};
  const std::uint32_t size = static_cast<std::uint32_t>(good.size());
  const std::uint32_t sizes[4] = {size, size, size};
  EXPECT_EQ(KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes),
            KOVA_RESULT_MODEL_LOADING_ERROR);
  // A failed Initialize must leave no threads behind and the handle uninitialized.
  EXPECT_EQ(ThreadCount(), threads_before);
  std::uint32_t status = 0;
  EXPECT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_NOT_INITIALIZED);
  KOVA_Destroy(handle);
}

}  // namespace
}  // namespace kova::testing
