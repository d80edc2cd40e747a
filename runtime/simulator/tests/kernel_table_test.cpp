// One case per RPC code, each sent to a real vector-core server thread with
// its parameters laid out as the cluster CPU writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../kernels/kernel_call.h"
#include "kova/function_kinds.h"
#include "vector_core_harness.h"

namespace kova::testing {
namespace {

using F = ddr::RPC;
// Every output vector ends with at least one kPoison float, so a kernel that writes past its
// result leaves a changed tail.
constexpr float kPoison = -12345.0f;

TEST(KernelTableTest, DummyAndInitializationCompleteWithoutTouchingMemory) {
  VectorCoreHarness cores;
  std::vector<float> memory(64, kPoison);
  for (std::uint32_t code : {F::dummy, F::initialization}) {
    // The arguments look like a real call's addresses and sizes, so a kernel that used them would
    // write into `memory`.
    cores.Call(0, code, {Address(memory.data()), Address(memory.data() + 8), 4, 4, 4, 4, 2});
  }
  for (float v : memory) EXPECT_EQ(v, kPoison);
}

TEST(KernelTableTest, AbsClearsTheSignBitLineByLine) {
  VectorCoreHarness cores;
  // 2 x 2 pixels of 2 channels; source lines 3 pixels apart, destination 2.
  std::vector<float> source = {-1, 2, -0.0f, -4, 99, 99, 5, -6, -7, 8, 99, 99};
  std::vector<float> destination(8 + 2, kPoison);
  cores.Call(0, F::abs, {Address(source.data()), Address(destination.data()), 2, 2, 3, 2, 2});
  const std::vector<float> expected = {1, 2, 0, 4, 5, 6, 7, 8, kPoison, kPoison};
  EXPECT_EQ(destination, expected);
  // -0.0f compares equal to 0, so only signbit shows the sign was cleared.
  EXPECT_FALSE(std::signbit(destination[2]));
}

TEST(KernelTableTest, BinaryOperationsByOperandShape) {
  VectorCoreHarness cores;
  const float nan_free_m = 0.5f;
  std::vector<float> tensor = {1, -2, 3, 4};  // 2 x 1 pixels of 2 channels
  std::vector<float> other = {10, 20, 30, 40};
  std::vector<float> out(4 + 1, kPoison);
  float ten = 10.0f;
  // tensor + tensor with negative scaling
  cores.Call(0, F::addition,
             {Address(tensor.data()), Address(other.data()), Address(out.data()), 2, 1, 2, 2, 2, 1,
              2, 2, 2, 0, FloatBits(nan_free_m), 0});
  // All four sums are positive, so the 0.5 factor for negatives leaves them unchanged.
  EXPECT_EQ(out, (std::vector<float>{11, 18, 33, 44, kPoison}));
  // scalar 10 - tensor
  cores.Call(0, F::subtraction,
             {Address(&ten), Address(tensor.data()), Address(out.data()), 1, 1, 1, 1, 2, 1, 2, 2, 2,
              0, FloatBits(1.0f), 0});
  EXPECT_EQ(out, (std::vector<float>{9, 12, 7, 6, kPoison}));
  // tensor x per-channel vector (a one-pixel operand) + bias, then PReLU
  std::vector<float> vector = {2, -1};
  std::vector<float> bias = {0.5f, 0.25f};
  std::vector<float> slopes = {0.1f, 0.2f};
  cores.Call(0, F::multiplication,
             {Address(tensor.data()), Address(vector.data()), Address(out.data()), 2, 1, 2, 2, 1, 1,
              2, 1, 2, Address(slopes.data()), FloatBits(1.0f), Address(bias.data())});
  // The bias is added before the slope. The last channel gives -4 + 0.25 = -3.75, which is
  // negative, then times slope 0.2.
  EXPECT_EQ(out, (std::vector<float>{2.5f, 2.25f, 6.5f, (-4.0f + 0.25f) * 0.2f, kPoison}));
}

// The bias array holds one value per channel: the branches that run over
// whole lines (tensor by tensor, tensor by scalar) must wrap it per pixel.
// PReLU covers every pixel of the result even when the first operand is the
// broadcast one-pixel vector.
TEST(KernelTableTest, BinaryBiasAndPReluFollowTheResultsChannelsAndShape) {
  VectorCoreHarness cores;
  std::vector<float> tensor = {1, -2, 3, -4, -5, 6};  // 3 x 1 pixels of 2 channels
  std::vector<float> ones = {1, 1, 1, 1, 1, 1};
  std::vector<float> bias = {0.5f, -10.0f, kPoison, kPoison};  // past channel 1: never read
  std::vector<float> out(6 + 1, kPoison);
  float two = 2.0f;
  cores.Call(0, F::multiplication,
             {Address(tensor.data()), Address(ones.data()), Address(out.data()), 3, 1, 2, 3, 3, 1,
              2, 3, 3, 0, FloatBits(1.0f), Address(bias.data())});
  // The third pixel gets bias 0.5 and -10 again. Reading bias[2] or bias[3] instead would put
  // kPoison-sized values into the output.
  EXPECT_EQ(out, (std::vector<float>{1.5f, -12, 3.5f, -14, -4.5f, -4, kPoison}));
  cores.Call(0, F::multiplication,
             {Address(tensor.data()), Address(&two), Address(out.data()), 3, 1, 2, 3, 1, 1, 1, 1, 3,
              0, FloatBits(1.0f), Address(bias.data())});
  EXPECT_EQ(out, (std::vector<float>{2.5f, -14, 6.5f, -18, -9.5f, 2, kPoison}));

  std::vector<float> vector = {-1, 1};
  std::vector<float> slopes = {0.5f, 0.25f};
  cores.Call(0, F::addition,
             {Address(vector.data()), Address(tensor.data()), Address(out.data()), 1, 1, 2, 1, 3, 1,
              2, 3, 3, Address(slopes.data()), FloatBits(1.0f), 0});
  // Broadcast {-1, 1} plus the tensor gives 0, -1, 2, -3, -6, 7. The negatives are scaled by slope
  // 0.5 on channel 0 and 0.25 on channel 1. 0 is not negative, so it stays 0.
  EXPECT_EQ(out, (std::vector<float>{0, -0.25f, 2, -0.75f, -3, 7, kPoison}));
}

TEST(KernelTableTest, AveragePoolingOfOneToFourIsTwoAndAHalf) {
  VectorCoreHarness cores;
  // One channel pair (aligned 2), 2 x 2 window, one output pixel.
  std::vector<float> source = {1, 0, 2, 0, 3, 0, 4, 0};
  std::vector<float> out(2 + 1, kPoison);
  cores.Call(
      0, F::average_pooling,
      {Address(source.data()), Address(out.data()), 2, 2, 1, 1, 1, 2, 2, 2, 2, FloatBits(1.0f)});
  // (1 + 2 + 3 + 4) / 4 = 2.5 is taken over channel 0 of the four pixels.
  EXPECT_EQ(out[0], 2.5f);
  // The pad channel is all zeros in the source, so it averages to 0.
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], kPoison);
}

TEST(KernelTableTest, MaxPoolingKeepsTheGreatestThenScalesNegatives) {
  VectorCoreHarness cores;
  std::vector<float> source = {-3, -1, -2, -5};  // 2 x 2 pixels of 1 channel
  std::vector<float> out(1 + 1, kPoison);
  cores.Call(
      0, F::max_pooling,
      {Address(source.data()), Address(out.data()), 2, 1, 1, 1, 1, 2, 2, 2, 2, FloatBits(1.0f)});
  EXPECT_EQ(out[0], -1.0f);
  cores.Call(
      0, F::max_pooling,
      {Address(source.data()), Address(out.data()), 2, 1, 1, 1, 1, 2, 2, 2, 2, FloatBits(0.5f)});
  // The maximum is -1, and because it is negative the 0.5 multiplier gives -0.5.
  EXPECT_EQ(out[0], -0.5f);
  EXPECT_EQ(out[1], kPoison);
}

TEST(KernelTableTest, ClipBoundsAndKeepsNaN) {
  VectorCoreHarness cores;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> source = {-1, 7, nan, 3};
  std::vector<float> out(4 + 1, kPoison);
  cores.Call(0, F::clip,
             {Address(source.data()), Address(out.data()), 2, 1, 2, 2, 2, FloatBits(0.0f),
              FloatBits(6.0f)});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 6.0f);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], 3.0f);
  EXPECT_EQ(out[4], kPoison);
}

TEST(KernelTableTest, DenseWithThreeOutputsReadsRowsOfEightAndWritesThree) {
  VectorCoreHarness cores;
  std::vector<float> input = {1, 2};
  // Input 0's row then input 1's row, 8 wide; columns 3 to 7 must not be used.
  std::vector<float> weights = {1,  2,  3,   100, 100, 100, 100, 100,
                                10, 20, -30, 100, 100, 100, 100, 100};
  std::vector<float> biases = {0.5f, 0, 0};
  std::vector<float> out(3 + 5, kPoison);
  cores.Call(0, F::dense,
             {Address(input.data()), Address(out.data()), Address(weights.data()),
              Address(biases.data()), 0, 2, 3, FloatBits(0.1f)});
  // 1 * 1 + 2 * 10 + 0.5. Any read of columns 3 to 7 would add multiples of 100.
  EXPECT_EQ(out[0], 21.5f);
  EXPECT_EQ(out[1], 42.0f);
  // 1 * 3 + 2 * -30 = -57 is negative, so it is scaled by 0.1.
  EXPECT_EQ(out[2], (3.0f - 60.0f) * 0.1f);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(out[i], kPoison) << i;
}

TEST(KernelTableTest, DepthwiseConvolutionMatchesAPlainLoop) {
  VectorCoreHarness cores;
  constexpr int kChannels = 2, kSourceWidth = 5, kLines = 2, kWidth = 2, kStride = 2;
  // There are 5 source rows, enough for 2 output lines at stride 2 under a 3-tall window: (2 - 1)
  // * 2 + 3.
  std::vector<float> source(kSourceWidth * 5 * kChannels);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i % 7) - 3.0f;
  std::vector<float> weights(9 * kChannels);
  for (std::size_t i = 0; i < weights.size(); ++i)
    weights[i] = 0.25f * static_cast<float>(i % 5) - 0.5f;
  std::vector<float> biases = {0.5f, -1.0f};
  std::vector<float> slopes = {0.5f, 0.25f};
  std::vector<float> out(kLines * kWidth * kChannels + 1, kPoison);
  cores.Call(0, F::depthwise_convolution,
             {Address(source.data()), Address(out.data()), kSourceWidth, kChannels, kWidth, kLines,
              kWidth, kStride, FloatBits(1.0f), Address(weights.data()), Address(biases.data()),
              Address(slopes.data()), 0, 0});
  for (int r = 0; r < kLines; ++r) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        float sum = 0.0f;
        for (int k = 0; k < 9; ++k) {
          sum +=
              source[((r * kStride + k / 3) * kSourceWidth + x * kStride + k % 3) * kChannels + c] *
              weights[k * kChannels + c];
        }
        sum += biases[c];
        if (sum < 0) sum *= slopes[c];
        // The bias is added before the negative slope, the same order the kernel is expected to
        // use.
        EXPECT_EQ(out[(r * kWidth + x) * kChannels + c], sum) << r << "," << x << "," << c;
      }
    }
  }
  EXPECT_EQ(out.back(), kPoison);
}

TEST(KernelTableTest, GlobalAveragePoolingAndCollectPixels) {
  VectorCoreHarness cores;
  // 2 x 2 pixels of 2 channels, lines 3 pixels apart.
  std::vector<float> source = {1, 10, 2, 20, 99, 99, 3, 30, 4, 40, 99, 99};
  std::vector<float> out(2 + 1, kPoison);
  cores.Call(0, F::global_average_pooling,
             {Address(source.data()), Address(out.data()), 2, 2, 3, 2, FloatBits(0.25f)});
  // The multiplier 0.25 is one over the 4 pixels. For example, (1 + 2 + 3 + 4) * 0.25 = 2.5, and
  // the 99 gaps are skipped by the line stride of 3.
  EXPECT_EQ(out, (std::vector<float>{2.5f, 25.0f, kPoison}));

  std::vector<float> a = {1, 2}, c = {10, 20}, d = {100, 200};
  std::vector<float> sum(2 + 1, kPoison);
  cores.Call(0, F::collect_pixels,
             {Address(a.data()), 0, Address(c.data()), Address(d.data()), Address(sum.data()), 2,
              FloatBits(0.5f)});
  // The second operand address is 0 and adds nothing. (1 + 10 + 100) * 0.5 = 55.5 and (2 + 20 +
  // 200) * 0.5 = 111.
  EXPECT_EQ(sum, (std::vector<float>{55.5f, 111.0f, kPoison}));
}

TEST(KernelTableTest, PReluScalesNegativesPerChannel) {
  VectorCoreHarness cores;
  std::vector<float> source = {-2, -2, 3, -4};
  std::vector<float> slopes = {0.5f, 0.25f};
  std::vector<float> out(4 + 1, kPoison);
  cores.Call(0, F::prelu,
             {Address(source.data()), Address(out.data()), Address(slopes.data()), 2, 1, 2, 2, 2});
  // Channel 0 negatives take slope 0.5 and channel 1 negatives take 0.25. So -2 becomes -1 and
  // -0.5, and -4 becomes -1.
  EXPECT_EQ(out, (std::vector<float>{-1.0f, -0.5f, 3.0f, -1.0f, kPoison}));
}

TEST(KernelTableTest, ResizeLinearAsymmetricDoublesOnePixel) {
  VectorCoreHarness cores;
  // One source pixel a with its right, lower and lower-right neighbours.
  std::vector<float> source = {1, 3, 5, 7};
  std::vector<float> out(4 + 1, kPoison);
  cores.Call(0, F::resize_linear_asymmetric,
             {Address(source.data()), Address(out.data()), 1, 1, 2, 2, 1});
  // The right-hand output is the mean with the right neighbour, (1 + 3) / 2. The lower output is
  // (1 + 5) / 2, and the lower-right output is the mean of all four.
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, kPoison}));
}

TEST(KernelTableTest, ResizeLinearHalfPixelBlendsWithEachNeighbour) {
  VectorCoreHarness cores;
  // One source pixel (4) inside its one-pixel border.
  std::vector<float> source = {0, 8, 0, 2, 4, 6, 0, 0, 0};
  std::vector<float> out(4 + 1, kPoison);
  cores.Call(0, F::resize_linear_half_pixel_2,
             {Address(source.data() + 4), Address(out.data()), 1, 1, 3, 2, 1});
  // Each output weighs the pixel by 9/16, its two nearest neighbours by 3/16 each, and the
  // diagonal by 1/16. For the top-left output that is 2.25 + 1.5 + 0.375 + 0 = 4.125.
  EXPECT_EQ(out, (std::vector<float>{4.125f, 4.875f, 2.625f, 3.375f, kPoison}));
}

TEST(KernelTableTest, ScaleMultipliesAddsThenScalesNegatives) {
  VectorCoreHarness cores;
  std::vector<float> source = {1, 2, -3, 4};
  std::vector<float> multipliers = {2, -1}, adders = {1, 0.5f};
  std::vector<float> out(4 + 1, kPoison);
  cores.Call(0, F::scale,
             {Address(source.data()), Address(out.data()), Address(multipliers.data()),
              Address(adders.data()), 2, 1, 2, 2, 2, FloatBits(0.5f)});
  // For example, 2 * -1 + 0.5 = -1.5 is negative, so it becomes -0.75. Likewise -3 * 2 + 1 = -5
  // becomes -2.5.
  EXPECT_EQ(out, (std::vector<float>{3.0f, -0.75f, -2.5f, -1.75f, kPoison}));
}

TEST(KernelTableTest, SigmoidOfZeroIsOneHalfAndLongStripsGoInPieces) {
  VectorCoreHarness cores;
  // Longer than one scratch bank, so it runs in several pieces.
  std::vector<float> source(20000);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<float>(i % 41) * 0.5f - 10.0f;
  // i = 0 would otherwise hold -10, so it is set to 0 to check the exact 0.5.
  source[0] = 0.0f;
  std::vector<float> out(source.size() + 1, kPoison);
  // 100 x 100 pixels of 2 channels cover all 20000 floats.
  cores.Call(0, F::sigmoid, {Address(source.data()), Address(out.data()), 100, 100, 100, 100, 2});
  EXPECT_EQ(out[0], 0.5f);
  for (std::size_t i = 0; i < source.size(); ++i) {
    ASSERT_NEAR(out[i], 1.0 / (1.0 + std::exp(-static_cast<double>(source[i]))), 1e-6) << i;
  }
  EXPECT_EQ(out.back(), kPoison);
}

TEST(KernelTableTest, CodesWithoutAKernelEndTheServer) {
  for (std::uint32_t code : {std::uint32_t{F::concatenation}, std::uint32_t{F::slice},
                             std::uint32_t{F::unknown}, 0xFFFFFFFFu}) {
    // Each code needs its own harness, because the server thread ends after the request.
    VectorCoreHarness cores;
    cores.Request(0, code, {});
    cores.JoinEnded(0);  // returns only because the server left its loop
  }
}

// The cluster program sends a kind's functions to the call its row names:
// every such call runs a kernel, not nothing and not the end of the server.
TEST(KernelTableTest, TheCallOfEveryKindRunsAKernel) {
  for (const ddr::FunctionKind& kind : ddr::kFunctionKinds) {
    // Only kinds sent as a single core call are checked, since only they name one code.
    if (kind.core_call.how != ddr::CoreCall::one) continue;
    const Kernel kernel = FindKernel(kind.core_call.code);
    EXPECT_NE(kernel, nullptr) << kind.name;
    EXPECT_NE(kernel, &Nothing) << kind.name;
  }
}

}  // namespace
}  // namespace kova::testing
