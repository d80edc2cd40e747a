// Every build of the convolution cores' inner routines this processor can
// run, held bit for bit against plain loops that add each channel's
// products one after another: the cores must keep the summation order of
// the board, so no build may round differently.
#include "../kernels/window_products.h"
#include "float_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kova::testing {
namespace {

constexpr float kProductCanary = -777.0f;

struct ProductShape {
  std::uint32_t lanes, positions;
  std::size_t window_floats, window_step;
};

TEST(WindowProductsTest, EveryBuildAddsEachChannelsProductsInWindowOrder) {
  // Runs of 32, 16 and 8 lanes (the widest builds take two runs of 16 at
  // once, then one, then the last 8); position blocks with and without
  // positions left over, of most sizes; windows that overlap (step below
  // their length) or not.
  const ProductShape shapes[] = {
      {8, 1, 1, 1},      {16, 4, 12, 4}, {24, 5, 48, 16}, {40, 13, 96, 32}, {32, 62, 96, 32},
      {152, 7, 240, 80}, {16, 3, 9, 18}, {24, 6, 20, 8},  {24, 15, 30, 10}, {24, 40, 18, 6}};
  for (const WindowProductKernels& kernels : RunnableWindowProductKernels()) {
    for (const ProductShape& shape : shapes) {
      SCOPED_TRACE(::testing::Message()
                   << kernels.instruction_set << " lanes " << shape.lanes << " positions "
                   << shape.positions << " window " << shape.window_floats);
      const std::vector<float> windows =
          MixedValues((shape.positions - 1) * shape.window_step + shape.window_floats, shape.lanes);
      const std::vector<float> weights =
          MixedValues(shape.window_floats * shape.lanes, shape.positions);
      const std::vector<float> start = MixedValues(std::size_t{shape.positions} * shape.lanes, 7);
      std::vector<float> expected = start;
      for (std::uint32_t q = 0; q < shape.positions; ++q) {
        for (std::uint32_t f = 0; f < shape.lanes; ++f) {
          float& sum = expected[std::size_t{q} * shape.lanes + f];
          for (std::size_t x = 0; x < shape.window_floats; ++x) {
            const float product = windows[q * shape.window_step + x] * weights[x * shape.lanes + f];
            sum += product;
          }
        }
      }
      std::vector<float> sums = start;
      kernels.add_products({windows.data(), shape.window_step, shape.window_floats, weights.data(),
                            sums.data(), shape.lanes, shape.positions});
      ExpectSameBits(sums, expected, "sum");
    }
  }
}

TEST(WindowProductsTest, EveryBuildScalesWhatIsNotAboveZeroAndStoresOnlyTheChannels) {
  constexpr std::uint32_t kPositions = 5, kLanes = 24;
  const std::vector<float> sums = MixedValues(kPositions * kLanes, 3);
  for (const WindowProductKernels& kernels : RunnableWindowProductKernels()) {
    for (const std::uint32_t channels : {2u, 8u, 19u, 24u}) {
      for (const float scale : {0.0f, 0.1f, 1.0f}) {
        SCOPED_TRACE(::testing::Message()
                     << kernels.instruction_set << " channels " << channels << " scale " << scale);
        const std::uint32_t step = channels + 3;
        std::vector<float> expected(kPositions * step, kProductCanary);
        for (std::uint32_t q = 0; q < kPositions; ++q) {
          for (std::uint32_t r = 0; r < channels; ++r) {
            float v = sums[q * kLanes + r];
            if (!(v > 0.0f)) v *= scale;
            expected[q * step + r] = v;
          }
        }
        std::vector<float> results(kPositions * step, kProductCanary);
        kernels.store_scaled(
            {sums.data(), kLanes, results.data(), step, channels, kPositions, scale});
        ExpectSameBits(results, expected, "result");
      }
    }
  }
}

}  // namespace
}  // namespace kova::testing
