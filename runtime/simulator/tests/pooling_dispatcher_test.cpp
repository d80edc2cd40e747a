// Pooling and depthwise convolution through the pooling dispatcher and the
// vector cores, against references written here in the kernels' order:
// window rows, then columns; sums from 0; negatives scaled when the
// multiplier is not 1. Built without fused multiply-add: results must match
// bit for bit.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "kernel_function_bench.h"
#include "kova/pooling_dispatcher.h"

namespace kova::testing {
namespace {

enum class Kind { max, average, average_without_pad, depthwise };

struct PoolingCase {
  Kind kind;
  std::uint32_t channels, out_width, out_height, kernel, stride;
  bool padded;
  float relu_multiplier = 1.0f;
  bool bias = false, prelu = false;
};

std::string Name(const PoolingCase& c) {
  static const char* const kinds[] = {"max", "average", "average without pad", "depthwise"};
  return std::string(kinds[static_cast<int>(c.kind)]) + " " + std::to_string(c.channels) +
         " channels out " + std::to_string(c.out_width) + "x" + std::to_string(c.out_height) +
         " kernel " + std::to_string(c.kernel) + " stride " + std::to_string(c.stride) +
         (c.padded ? " padded" : "");
}

class Pooling : public WindowFunction {
 public:
  explicit Pooling(const PoolingCase& c)
      : WindowFunction(TypeOf(c.kind), {c.kernel, c.kernel, c.stride, c.stride}, c.padded,
                       c.relu_multiplier, c.channels, {1, 0, 1, 2},
                       {c.out_width, c.out_height, c.channels, 0, 1, 1, 1}),
        c_(c) {
    const std::uint32_t ca = Even(c.channels);
    weights_.assign(9 * std::size_t{ca}, 0.0f);
    for (std::uint32_t k = 0; k < 9; ++k) FillValues(&weights_[k * ca], c.channels, 300 + k);
    biases_ = ChannelValues(c.channels, 5);
    slopes_ = ChannelValues(c.channels, 6);
    ddr::ConvolutionHeader& k = bench_.kernel();
    // Pooling headers are shorter: the word after the kernel fields is
    // average pooling's count_include_pad, and depthwise convolution's flag.
    k.is_depthwise = c.kind == Kind::depthwise || c.kind == Kind::average ? 1 : 0;
    k.padding.value = c.kind == Kind::max ? -FLT_MAX : 0.0f;
    if (c.kind == Kind::depthwise) {
      k.weights = weights_.data();
      k.biases = c.bias ? biases_.data() : nullptr;
      k.prelus = c.prelu ? slopes_.data() : nullptr;
    }
  }

  float Expected(std::uint32_t y, std::uint32_t x, std::uint32_t ch) const {
    const std::uint32_t ca = Even(c_.channels);
    const float padding = c_.kind == Kind::max ? -FLT_MAX : 0.0f;
    float v = 0.0f;
    std::uint32_t covered = 0;
    bool first = true;
    for (std::uint32_t ky = 0; ky < c_.kernel; ++ky) {
      for (std::uint32_t kx = 0; kx < c_.kernel; ++kx) {
        const std::uint32_t iy = y * c_.stride + ky, ix = x * c_.stride + kx;
        const float value = In(iy, ix, ch, padding);
        covered += Inside(iy, ix) ? 1 : 0;
        if (c_.kind == Kind::max) {
          if (first || value > v) v = value;
        } else if (c_.kind == Kind::depthwise) {
          v += value * weights_[(ky * 3 + kx) * ca + ch];
        } else {
          v += value;
        }
        first = false;
      }
    }
    const auto area = static_cast<float>(c_.kernel * c_.kernel);
    if (c_.kind == Kind::average || c_.kind == Kind::average_without_pad) v /= area;
    if (c_.kind == Kind::depthwise && c_.bias) v += biases_[ch];
    if (c_.relu_multiplier != 1.0f && v < 0.0f) v *= c_.relu_multiplier;
    if (c_.kind == Kind::depthwise && c_.prelu && v < 0.0f) v *= slopes_[ch];
    if (c_.kind == Kind::average_without_pad && covered != c_.kernel * c_.kernel) {
      v *= area / static_cast<float>(covered);
    }
    return v;
  }

 private:
  static ddr::FunctionType TypeOf(Kind kind) {
    return kind == Kind::max         ? ddr::max_pooling
           : kind == Kind::depthwise ? ddr::convolution
                                     : ddr::average_pooling;
  }

  PoolingCase c_;
};

void ExpectBitExact(const PoolingCase& c) {
  SCOPED_TRACE(Name(c));
  Pooling pooling(c);
  ExpectMatchesReference<PoolingDispatcher>(pooling, c.channels);
}

// The shapes the compiler accepts: square kernels 2 and 3 with strides 1 and
// 2, kernels equal to their stride, and odd max-pooling kernels with
// stride 1.
TEST(PoolingDispatcherTest, AcceptedShapesMatchTheOrderedReference) {
  const PoolingCase cases[] = {
      {Kind::max, 3, 5, 4, 2, 1, false},          {Kind::average, 4, 5, 4, 2, 2, false},
      {Kind::max, 17, 10, 3, 3, 1, true},         {Kind::average, 3, 97, 2, 3, 2, true},
      {Kind::max, 4, 2, 3, 4, 4, true},           {Kind::average, 17, 1, 3, 5, 5, false},
      {Kind::max, 3, 10, 4, 7, 1, true},          {Kind::max, 4, 224, 2, 3, 2, true, 0.1f},
      {Kind::average, 3, 2, 5, 3, 1, true, 0.0f},
  };
  for (const PoolingCase& c : cases) ExpectBitExact(c);
}

// Without counted padding, a border window is scaled to its covered pixels:
// for 3 x 3 with one padded line on each side, the corner by 9 / 4 and the
// rest of the top row by 3 / 2.
TEST(PoolingDispatcherTest, AveragePoolingWithoutPaddingScalesTheBorderWindows) {
  ExpectBitExact({Kind::average_without_pad, 3, 5, 4, 3, 1, true});
  ExpectBitExact({Kind::average_without_pad, 4, 6, 5, 3, 2, true});
  ExpectBitExact({Kind::average_without_pad, 4, 6, 5, 2, 2, true});

  Pooling pooling({Kind::average_without_pad, 1, 3, 3, 3, 1, true});
  KernelFunctionBench& bench = pooling.bench();
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) bench.InputPixel(y, x)[0] = 1.0f;
  }
  PoolingDispatcher dispatcher;
  bench.Run(dispatcher);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x)
      EXPECT_FLOAT_EQ(bench.OutputPixel(y, x)[0], 1.0f) << y << "," << x;
  }
}

// Lines that do not fit the banks are read, and outputs written, by the
// cores in DDR; batches of rows go through the double buffers otherwise.
// Each way gives the reference.
TEST(PoolingDispatcherTest, BankAndDirectModesGiveTheSameResult) {
  for (const Kind kind : {Kind::max, Kind::average}) {
    ExpectBitExact({kind, 400, 16, 25, 3, 1, true});  // banks, two full batches and a shorter one
    ExpectBitExact({kind, 912, 40, 3, 3, 1, true});   // input read in DDR
    ExpectBitExact({kind, 1700, 40, 3, 3, 1, true});  // input and output in DDR
  }
}

TEST(DepthwiseDispatcherTest, StridesOneAndTwoMatchTheOrderedReference) {
  const PoolingCase cases[] = {
      {Kind::depthwise, 4, 10, 4, 3, 1, true, 1.0f, true, false},
      {Kind::depthwise, 17, 5, 3, 3, 2, true, 0.1f, false, true},
      {Kind::depthwise, 3, 97, 2, 3, 1, false, 0.0f, true, false},
      {Kind::depthwise, 400, 16, 25, 3, 2, true, 1.0f, true, true},
      {Kind::depthwise, 16, 1, 3, 3, 2, true, 1.0f, false, false},
  };
  for (const PoolingCase& c : cases) ExpectBitExact(c);
}

}  // namespace
}  // namespace kova::testing
