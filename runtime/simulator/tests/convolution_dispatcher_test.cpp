// The cluster CPU's side of the tiled convolution with the vector cores'
// side, against a reference written here that adds in the specified order:
// bias (or 0), then per K tile, kernel row, kernel column and input channel
// one product at a time; negatives times relu_multiplier; PReLU slopes.
// Built without fused multiply-add, so the results must match bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel_function_bench.h"
#include "kova/convolution_dispatcher.h"

namespace kova::testing {
namespace {

struct ConvolutionCase {
  std::uint32_t in_channels, out_channels, out_width, out_height, kernel_width, kernel_height,
      stride_width, stride_height;
  bool padded, bias;
  float relu_multiplier;
  bool prelu;
};

std::string Name(const ConvolutionCase& c) {
  return std::to_string(c.in_channels) + "->" + std::to_string(c.out_channels) + " out " +
         std::to_string(c.out_width) + "x" + std::to_string(c.out_height) + " kernel " +
         std::to_string(c.kernel_width) + "x" + std::to_string(c.kernel_height) + " stride " +
         std::to_string(c.stride_width) + "x" + std::to_string(c.stride_height) +
         (c.padded ? " padded" : "") + (c.bias ? " bias" : "") + " relu " +
         std::to_string(c.relu_multiplier) + (c.prelu ? " prelu" : "");
}

ConvolutionTiling TilingOf(KernelFunctionBench& bench) {
  const ddr::ConvolutionHeader& k = bench.kernel();
  const std::uint32_t geometry[10] = {bench.input().substrate_width,
                                      bench.input().aligned_channels,
                                      k.side_width,
                                      k.height,
                                      k.substrate_width,
                                      k.aligned_channels,
                                      k.kernel_width,
                                      k.kernel_height,
                                      k.stride_width,
                                      k.stride_height};
  return ConvolutionTiling::From(geometry);
}

class Convolution : public WindowFunction {
 public:
  explicit Convolution(const ConvolutionCase& c)
      : WindowFunction(ddr::convolution,
                       {c.kernel_width, c.kernel_height, c.stride_width, c.stride_height}, c.padded,
                       c.relu_multiplier, c.in_channels, {1, 1, 2, 3},
                       {c.out_width, c.out_height, c.out_channels, 1, 1, 2, 2}),
        c_(c),
        k_slice_(TilingOf(bench_).sld_K) {
    const std::uint32_t ca = Even(c.in_channels), na = Even(c.out_channels);
    weights_.assign(std::size_t{c.kernel_height} * na * c.kernel_width * ca, 0.0f);
    FillWeights(100000);
    biases_ = ChannelValues(c.out_channels, 7);
    slopes_ = ChannelValues(c.out_channels, 11);
    ddr::ConvolutionHeader& k = bench_.kernel();
    k.weights = weights_.data();
    k.biases = c.bias ? biases_.data() : nullptr;
    k.prelus = c.prelu ? slopes_.data() : nullptr;
  }

  // New values in place: the weights keep their address.
  void FillWeights(std::uint32_t seed) {
    const std::uint32_t ca = Even(c_.in_channels), na = Even(c_.out_channels);
    for (std::uint32_t ky = 0; ky < c_.kernel_height; ++ky) {
      for (std::uint32_t f = 0; f < c_.out_channels; ++f) {
        for (std::uint32_t kx = 0; kx < c_.kernel_width; ++kx) {
          FillValues(&weights_[((std::size_t{ky} * na + f) * c_.kernel_width + kx) * ca],
                     c_.in_channels, seed + (ky * 1000 + f) * 16 + kx);
        }
      }
    }
  }

  // K tile by K tile, as the cores add.
  float Expected(std::uint32_t y, std::uint32_t x, std::uint32_t f) const {
    const std::uint32_t ca = Even(c_.in_channels), na = Even(c_.out_channels);
    float v = c_.bias ? biases_[f] : 0.0f;
    for (std::uint32_t k0 = 0; k0 < ca; k0 += k_slice_) {
      for (std::uint32_t ky = 0; ky < c_.kernel_height; ++ky) {
        for (std::uint32_t kx = 0; kx < c_.kernel_width; ++kx) {
          for (std::uint32_t ch = k0; ch < std::min(ca, k0 + k_slice_); ++ch) {
            v += In(y * c_.stride_height + ky, x * c_.stride_width + kx, ch) *
                 weights_[((std::size_t{ky} * na + f) * c_.kernel_width + kx) * ca + ch];
          }
        }
      }
    }
    if (!(v > 0.0f)) v *= c_.relu_multiplier;
    if (c_.prelu && v < 0.0f) v *= slopes_[f];
    return v;
  }

 private:
  ConvolutionCase c_;
  std::uint32_t k_slice_;
};

void ExpectBitExact(const ConvolutionCase& c) {
  SCOPED_TRACE(Name(c));
  Convolution convolution(c);
  ExpectMatchesReference<ConvolutionDispatcher>(convolution, Even(c.out_channels));
}

TEST(ConvolutionDispatcherTest, EveryKernelSizeMatchesTheOrderedReference) {
  for (std::uint32_t kernel = 1; kernel <= 13; ++kernel) {
    ExpectBitExact({4, 6, 5, 2, kernel, kernel, 1, 1, kernel > 1, true, 1.0f, false});
  }
  ExpectBitExact({3, 5, 10, 3, 3, 5, 1, 1, true, true, 0.1f,
                  false});  // kernel wider than tall and the reverse
  ExpectBitExact({3, 5, 10, 3, 7, 2, 1, 1, false, false, 0.0f, false});
}

TEST(ConvolutionDispatcherTest, StridesWidthsChannelsAndActivationsMatchTheOrderedReference) {
  const ConvolutionCase cases[] = {
      // Strides 1 to 4, with kernels smaller than the stride among them.
      {3, 8, 5, 3, 3, 3, 2, 2, true, true, 0.0f, false},
      {4, 8, 5, 3, 3, 3, 3, 3, false, true, 1.0f, false},
      {4, 8, 5, 3, 4, 4, 4, 4, true, false, 0.1f, false},
      {3, 6, 10, 4, 1, 1, 2, 2, false, true, 1.0f, false},
      {3, 6, 10, 4, 2, 2, 3, 3, false, false, 0.0f, false},
      {17, 6, 5, 3, 1, 3, 4, 1, false, true, 0.1f, false},
      {4, 6, 5, 3, 3, 1, 1, 4, false, true, 1.0f, false},
      // Output widths 1, 2, 97 and 224.
      {3, 16, 1, 3, 3, 3, 1, 1, true, true, 0.0f, false},
      {17, 7, 2, 4, 3, 3, 1, 1, true, false, 0.1f, false},
      {4, 10, 97, 2, 5, 5, 2, 2, true, true, 1.0f, true},
      {3, 16, 224, 2, 3, 3, 1, 1, true, true, 0.0f, false},
      // Several K tiles, PReLU after a leaky slope; several K and F tiles at once.
      {66, 9, 10, 2, 5, 5, 1, 1, true, true, 0.1f, true},
      {250, 300, 4, 3, 3, 3, 2, 2, false, false, 0.0f, false},
      {17, 3, 10, 3, 13, 13, 1, 1, true, false, 1.0f, true},
      // Two weights per channel: two cores' banks hold none of the weight columns.
      {2, 9, 6, 3, 1, 1, 1, 1, true, true, 0.1f, false},
  };
  for (const ConvolutionCase& c : cases) ExpectBitExact(c);
}

// The cluster keeps a call's weight columns from XY tile to XY tile and
// from frame to frame; a new model starts afresh, even one whose weights
// lie at the same address.
TEST(ConvolutionDispatcherTest, KeptWeightColumnsServeLaterFramesAndAreForgottenForANewModel) {
  const ConvolutionCase c{100, 300, 97, 3, 3, 3, 1, 1, true, true, 0.1f, false};
  Convolution convolution(c);
  const ConvolutionTiling t = TilingOf(convolution.bench());
  ASSERT_GT(t.T_XY, 1u);
  ASSERT_GT(t.T_K, 1u);
  ASSERT_GT(t.T_F, 1u);
  ConvolutionDispatcher dispatcher;
  convolution.bench().Run(dispatcher);
  ExpectOutputOf(convolution, Even(c.out_channels));
  convolution.bench().RunNextFrame(dispatcher);
  ExpectOutputOf(convolution, Even(c.out_channels));
  convolution.FillWeights(700000);
  convolution.bench().Run(dispatcher);
  ExpectOutputOf(convolution, Even(c.out_channels));
}

TEST(ConvolutionDispatcherTest,
     ThreeHundredOutputChannelsTakeTwoTilesSharedThirtyEightToThirtySix) {
  const ConvolutionCase c{4, 300, 3, 2, 3, 3, 1, 1, true, true, 0.1f, false};
  Convolution convolution(c);
  const ConvolutionTiling t = TilingOf(convolution.bench());
  EXPECT_EQ(t.T_F, 2u);
  EXPECT_EQ(t.sld_F, 150u);
  EXPECT_EQ(ConvolutionTiling::ChannelShare(150), 38u);
  EXPECT_EQ(ConvolutionTiling::CorePart(150, 38, 3).count, 36u);
  ExpectBitExact(c);
}

// Where a row of positions is longer than a stored output row, the tail of
// the last tile falls on the rows below the output, which must keep what
// they held; a tall narrow output spills more than one line.
TEST(ConvolutionDispatcherTest, PositionsPastTheLastRowLeaveTheLinesBelowUnchanged) {
  const ConvolutionCase cases[] = {
      {4, 6, 10, 10, 1, 1, 2, 2, false, true, 1.0f, false},
      {4, 6, 2, 9, 1, 1, 2, 2, false, true, 1.0f, false},
      {4, 6, 5, 6, 2, 2, 2, 2, false, false, 0.0f, false},
      {4, 6, 5, 6, 3, 3, 3, 3, false, false, 0.0f, false},
  };
  for (const ConvolutionCase& c : cases) {
    Convolution convolution(c);
    const ConvolutionTiling t = TilingOf(convolution.bench());
    EXPECT_GT(t.X_OUT, t.sXi) << Name(c);
    ExpectBitExact(c);
  }
}

// (kernel_width - 2) / stride_width with a 1 x 1 kernel is -1 / s, which
// truncates to 0 (or -1 for stride 1); an unsigned division would wrap and
// make every row billions of positions long.
TEST(ConvolutionDispatcherTest, RowLengthOfAOneByOneKernelUsesASignedDivision) {
  for (std::uint32_t stride = 1; stride <= 4; ++stride) {
    const std::uint32_t geometry[10] = {40, 4, 10, 3, 10, 8, 1, 1, stride, stride};
    EXPECT_EQ(ConvolutionTiling::From(geometry).X_OUT, stride == 1 ? 10u : 11u)
        << "stride " << stride;
  }
  const std::uint32_t three[10] = {40, 4, 10, 3, 12, 8, 3, 3, 1, 1};
  EXPECT_EQ(ConvolutionTiling::From(three).X_OUT, 12u);  // computes 12 positions a row, stores 10
}

}  // namespace
}  // namespace kova::testing
