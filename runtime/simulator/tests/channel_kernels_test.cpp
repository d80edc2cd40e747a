// Every build of the kernels that run across channels in vector lanes,
// held bit for bit against plain loops that compute one value at a time in
// the board's order: no build may round differently. The shapes give
// whole runs of lanes, channels left over after them, and channels too
// few for a single run.
#include "../kernels/channel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "float_bits.h"
#include "vector_core_harness.h"

namespace kova::testing {
namespace {

// Every output vector is filled with this before a kernel runs, and the expected vectors keep it
// in their gaps, so a write outside the result shows up as a bit mismatch.
constexpr float kCanary = -777.0f;

using Params = std::array<std::size_t, MAX_RPC_PARAMS>;

void RunKernel(Kernel kernel, const Params& params) {
  // A default-constructed VXU is handed in as the core; every buffer the kernel uses is passed by
  // address in the parameters.
  VXU core;
  kernel(KernelCall{params.data(), core});
}

// Reference activation: negatives are multiplied by m; anything else, NaN included because the
// comparison is false, passes unchanged.
float ScaledNegative(float v, float m) { return v < 0.0f ? v * m : v; }

// width and lines are the output's size in pixels; the source size is derived from them in the
// test.
struct PoolingShape {
  std::uint32_t channels, width, lines, kernel_width, kernel_height, stride_width, stride_height;
  float negative_scale;
};

// Output lines two pixels longer than the output, source lines three
// pixels longer than the windows need: the gaps must stay untouched.
TEST(ChannelKernelsTest, EveryBuildPoolsEachChannelOverItsWindowInLineOrder) {
  // Channel counts 2, 8, 18, 64 and 10 cover too few for a run, whole runs and leftovers; a scale
  // of 1.0 leaves negatives as they are, 0.0 turns them into -0.
  const PoolingShape shapes[] = {
      {2, 3, 2, 3, 3, 2, 2, 1.0f},  {8, 4, 3, 2, 2, 2, 2, 0.1f},  {18, 5, 2, 3, 3, 2, 2, 0.0f},
      {64, 3, 2, 3, 1, 1, 2, 0.5f}, {10, 2, 3, 1, 3, 3, 1, 1.0f},
  };
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    for (const bool average : {false, true}) {
      for (const PoolingShape& s : shapes) {
        SCOPED_TRACE(::testing::Message()
                     << kernels.instruction_set << (average ? " average" : " max") << " channels "
                     << s.channels << " kernel " << s.kernel_width << "x" << s.kernel_height);
        // For the first shape: (3 - 1) * 2 + 3 = 7 pixels are read per line, plus 3 spare, giving
        // a step of 10.
        const std::uint32_t source_step = (s.width - 1) * s.stride_width + s.kernel_width + 3;
        // For the first shape: (2 - 1) * 2 + 3 = 5 source lines.
        const std::uint32_t source_lines = (s.lines - 1) * s.stride_height + s.kernel_height;
        const std::uint32_t destination_step = s.width + 2;
        const std::vector<float> source =
            MixedValues(std::size_t{source_lines} * source_step * s.channels, s.channels);
        // The expectation starts as all canaries, so the two spare pixels at the end of each
        // output line must come back untouched.
        std::vector<float> expected(std::size_t{s.lines} * destination_step * s.channels, kCanary);
        for (std::uint32_t r = 0; r < s.lines; ++r) {
          for (std::uint32_t x = 0; x < s.width; ++x) {
            for (std::uint32_t c = 0; c < s.channels; ++c) {
              float v = 0.0f;
              bool first = true;
              for (std::uint32_t ky = 0; ky < s.kernel_height; ++ky) {
                for (std::uint32_t kx = 0; kx < s.kernel_width; ++kx) {
                  // Window row r * stride_height + ky, column x * stride_width + kx; for the first
                  // shape, r = 1, x = 2, ky = 0, kx = 1 gives pixel 2 * 10 + 5 = 25, and channels
                  // are interleaved within each pixel.
                  const std::size_t pixel =
                      std::size_t{r * s.stride_height + ky} * source_step + x * s.stride_width + kx;
                  const float p = source[pixel * s.channels + c];
                  if (average) {
                    // The sum starts as 0.0f + p rather than p, so a first value of -0 becomes +0,
                    // as an accumulator started at zero gives.
                    v = (first ? 0.0f : v) + p;
                  } else if (first || p > v) {
                    v = p;
                  }
                  first = false;
                }
              }
              // The sum is divided by the window's count (9 for a 3 x 3 window) rather than
              // multiplied by its reciprocal.
              if (average) v /= static_cast<float>(s.kernel_width * s.kernel_height);
              expected[(std::size_t{r} * destination_step + x) * s.channels + c] =
                  ScaledNegative(v, s.negative_scale);
            }
          }
        }
        std::vector<float> out(expected.size(), kCanary);
        // The parameters are passed in the order the kernel expects, with the negative scale
        // carried as its float bits in a size_t slot.
        RunKernel(average ? kernels.average_pooling : kernels.max_pooling,
                  {Address(source.data()), Address(out.data()), source_step, s.channels, s.width,
                   s.lines, destination_step, s.kernel_width, s.kernel_height, s.stride_width,
                   s.stride_height, FloatBits(s.negative_scale)});
        ExpectSameBits(out, expected, "pooled");
      }
    }
  }
}

// A later value replaces the greatest only when it is strictly greater: of
// -0 and +0 the first stays, a NaN first stays, a NaN later is passed over.
TEST(ChannelKernelsTest, EveryBuildKeepsTheFirstOfEqualMaximaAndANaNFoundFirst) {
  constexpr std::uint32_t kChannels = 10;  // a whole run and two channels left
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float firsts[] = {-0.0f, 0.0f, nan, 1.0f, -5.0f};
  const float seconds[] = {0.0f, -0.0f, 1.0f, nan, -5.0f};
  // Pair by pair: -0 then +0 keeps -0, +0 then -0 keeps +0, NaN then 1 keeps NaN, 1 then NaN keeps
  // 1, and equal values keep the value.
  const float expected[] = {-0.0f, 0.0f, nan, 1.0f, -5.0f};
  std::vector<float> source(2 * kChannels), want(kChannels);
  for (std::uint32_t c = 0; c < kChannels; ++c) {
    // Channel c uses pair c % 5, so channels 5 to 9 repeat the five cases and land in the leftover
    // lanes.
    source[c] = firsts[c % 5];
    source[kChannels + c] = seconds[c % 5];
    want[c] = expected[c % 5];
  }
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    SCOPED_TRACE(kernels.instruction_set);
    std::vector<float> out(kChannels, kCanary);
    // One output pixel over a 2 x 1 window: source step 2, ten channels, output 1 x 1, destination
    // step 1, stride 1, scale 1.0 so nothing is scaled.
    RunKernel(kernels.max_pooling, {Address(source.data()), Address(out.data()), 2, kChannels, 1, 1,
                                    1, 2, 1, 1, 1, FloatBits(1.0f)});
    ExpectSameBits(out, want, "greatest");
  }
}

struct DepthwiseShape {
  std::uint32_t channels, width, lines, stride;
  bool biases, slopes;
  float negative_scale;
};

TEST(ChannelKernelsTest, EveryBuildSumsTheNineDepthwiseProductsInWindowOrder) {
  // Channel counts 2, 8, 18, 36 and 10, both strides, and each combination of biases and slopes.
  const DepthwiseShape shapes[] = {
      {2, 3, 2, 1, true, true, 1.0f},   {8, 4, 2, 2, false, false, 0.1f},
      {18, 3, 3, 1, true, false, 0.0f}, {36, 2, 2, 2, false, true, 0.5f},
      {10, 5, 1, 1, true, true, 0.25f},
  };
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    for (const DepthwiseShape& s : shapes) {
      SCOPED_TRACE(::testing::Message() << kernels.instruction_set << " channels " << s.channels
                                        << " stride " << s.stride);
      // A 3 x 3 window reads (width - 1) * stride + 3 pixels per line, plus one spare; for {8, 4,
      // 2, 2} that is 3 * 2 + 4 = 10.
      const std::uint32_t source_step = (s.width - 1) * s.stride + 3 + 1;
      const std::uint32_t source_lines = (s.lines - 1) * s.stride + 3;
      const std::uint32_t destination_step = s.width + 1;
      const std::vector<float> source =
          MixedValues(std::size_t{source_lines} * source_step * s.channels, 11);
      // Nine weights per channel, laid out as k * channels + c with k running along the window's
      // rows.
      const std::vector<float> weights = MixedValues(9 * s.channels, 12);
      const std::vector<float> biases = MixedValues(s.channels, 13);
      const std::vector<float> slopes = MixedValues(s.channels, 14);
      std::vector<float> expected(std::size_t{s.lines} * destination_step * s.channels, kCanary);
      for (std::uint32_t r = 0; r < s.lines; ++r) {
        for (std::uint32_t x = 0; x < s.width; ++x) {
          for (std::uint32_t c = 0; c < s.channels; ++c) {
            float sum = 0.0f;
            // Products are added one at a time in window order, k = 0 to 8, starting from 0.0f,
            // each product rounded to a float before it is added.
            for (std::uint32_t k = 0; k < 9; ++k) {
              const std::size_t pixel =
                  std::size_t{r * s.stride + k / 3} * source_step + x * s.stride + k % 3;
              const float product = source[pixel * s.channels + c] * weights[k * s.channels + c];
              sum += product;
            }
            // Bias first, then the layer's negative scale, then the per-channel slope, in that
            // order.
            if (s.biases) sum += biases[c];
            sum = ScaledNegative(sum, s.negative_scale);
            if (s.slopes) sum = ScaledNegative(sum, slopes[c]);
            expected[(std::size_t{r} * destination_step + x) * s.channels + c] = sum;
          }
        }
      }
      std::vector<float> out(expected.size(), kCanary);
      // An absent bias or slope table is passed as address 0; the last two parameters are 0.
      RunKernel(
          kernels.depthwise_convolution,
          {Address(source.data()), Address(out.data()), source_step, s.channels, s.width, s.lines,
           destination_step, s.stride, FloatBits(s.negative_scale), Address(weights.data()),
           s.biases ? Address(biases.data()) : 0, s.slopes ? Address(slopes.data()) : 0, 0, 0});
      ExpectSameBits(out, expected, "depthwise");
    }
  }
}

TEST(ChannelKernelsTest, EveryBuildSumsEachChannelOverTheStripPixelAfterPixel) {
  struct Strip {
    std::uint32_t channels, width, height;
  };
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    for (const Strip s : {Strip{2, 1, 1}, Strip{10, 3, 2}, Strip{64, 7, 7}, Strip{26, 2, 5}}) {
      SCOPED_TRACE(::testing::Message() << kernels.instruction_set << " channels " << s.channels);
      // Two spare pixels per source line, which the sum must skip.
      const std::uint32_t source_step = s.width + 2;
      const std::vector<float> source =
          MixedValues(std::size_t{s.height} * source_step * s.channels, s.width);
      // The result is the multiplier times the sum, not the sum divided by the count; for a 3 x 2
      // strip the multiplier is 1.0f / 6.
      const float multiplier = 1.0f / static_cast<float>(s.width * s.height);
      // One canary past the last channel must survive.
      std::vector<float> expected(s.channels + 1, kCanary);
      for (std::uint32_t c = 0; c < s.channels; ++c) {
        float sum = 0.0f;
        for (std::uint32_t y = 0; y < s.height; ++y) {
          for (std::uint32_t x = 0; x < s.width; ++x)
            sum += source[(std::size_t{y} * source_step + x) * s.channels + c];
        }
        expected[c] = multiplier * sum;
      }
      std::vector<float> out(expected.size(), kCanary);
      RunKernel(kernels.global_average_pooling,
                {Address(source.data()), Address(out.data()), s.width, s.height, source_step,
                 s.channels, FloatBits(multiplier)});
      ExpectSameBits(out, expected, "average");
    }
  }
}

struct DenseShape {
  std::uint32_t inputs, outputs;
  bool biases, slopes;
  float negative_scale;
};

// Fewer outputs than a weight row holds (rows of 8), whole runs, and runs
// with outputs left over.
TEST(ChannelKernelsTest, EveryBuildSumsEachDenseOutputInInputOrder) {
  const DenseShape shapes[] = {{5, 3, true, false, 0.1f},
                               {1, 8, false, true, 1.0f},
                               {64, 13, true, true, 0.0f},
                               {37, 40, false, false, 0.5f}};
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    for (const DenseShape& s : shapes) {
      SCOPED_TRACE(::testing::Message() << kernels.instruction_set << " inputs " << s.inputs
                                        << " outputs " << s.outputs);
      // Weight rows hold at least 8 floats: 3 outputs use rows of 8, 40 outputs use rows of 40.
      const std::uint32_t row = std::max(s.outputs, 8u);
      const std::vector<float> input = MixedValues(s.inputs, 21);
      const std::vector<float> weights = MixedValues(std::size_t{s.inputs} * row, s.outputs);
      const std::vector<float> biases = MixedValues(s.outputs, 23);
      const std::vector<float> slopes = MixedValues(s.outputs, 24);
      // Three canaries past the last output must survive.
      std::vector<float> expected(s.outputs + 3, kCanary);
      for (std::uint32_t o = 0; o < s.outputs; ++o) {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < s.inputs; ++i) {
          // Inputs are summed in order, each product rounded to a float before it is added.
          const float product = input[i] * weights[std::size_t{i} * row + o];
          sum += product;
        }
        if (s.biases) sum += biases[o];
        sum = ScaledNegative(sum, s.negative_scale);
        if (s.slopes) sum = ScaledNegative(sum, slopes[o]);
        expected[o] = sum;
      }
      std::vector<float> out(expected.size(), kCanary);
      RunKernel(kernels.dense,
                {Address(input.data()), Address(out.data()), Address(weights.data()),
                 s.biases ? Address(biases.data()) : 0, s.slopes ? Address(slopes.data()) : 0,
                 s.inputs, s.outputs, FloatBits(s.negative_scale)});
      ExpectSameBits(out, expected, "dense");
    }
  }
}

struct Shape {
  std::uint32_t width, height, channels, step;
};

// A one-float scalar, a one-pixel vector, a single line or full lines:
// each is read at (y, x, c) of the result as the operand's own shape allows.
float At(const std::vector<float>& data, const Shape& shape, std::uint32_t y, std::uint32_t x,
         std::uint32_t c) {
  // A 1 x 1 x 1 operand is a scalar: its one value serves every position and channel.
  if (shape.width == 1 && shape.height == 1 && shape.channels == 1) return data[0];
  // A one-pixel operand gives one value per channel at every position.
  if (shape.width == 1 && shape.height == 1) return data[c];
  // A single line is reused for every output row.
  const std::uint32_t line = shape.height == 1 ? 0 : y;
  // Full operands are read through their own step, so operands of equal size with steps 4 and 5
  // read different floats.
  return data[(std::size_t{line} * shape.step + x) * shape.channels + c];
}

// Every broadcast the kernel tells apart, with lines longer than the
// operands, for the three operations and the multiplication's bias.
TEST(ChannelKernelsTest, EveryBuildCombinesBroadcastOperandsElementByElement) {
  enum Operation { kAdd, kSub, kMul, kMulBiased };
  for (const ChannelKernels& kernels : RunnableChannelKernels()) {
    for (const std::uint32_t c : {2u, 18u}) {
      // full and other_full are both 3 x 2 but have line steps 4 and 5, which puts lines longer
      // than the operands on each side.
      const Shape full{3, 2, c, 4}, other_full{3, 2, c, 5}, scalar{1, 1, 1, 1}, pixel{1, 1, c, 1},
          line{3, 1, c, 3};
      // Each broadcast kind on either side, then two full operands whose steps differ.
      const std::pair<Shape, Shape> cases[] = {{scalar, full},    {full, scalar}, {pixel, full},
                                               {full, pixel},     {line, full},   {full, line},
                                               {full, other_full}};
      for (const auto& [first, second] : cases) {
        for (const Operation operation : {kAdd, kSub, kMul, kMulBiased}) {
          for (const bool with_slopes : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << kernels.instruction_set << " channels " << c << " shapes "
                         << first.width << "x" << first.height << "x" << first.channels << " by "
                         << second.width << "x" << second.height << "x" << second.channels
                         << " operation " << operation << " slopes " << with_slopes);
            // Allocates height * max(step, width) * channels floats: c floats for the pixel, 3 * c
            // for the line and one float for the scalar.
            const auto values = [](const Shape& s, std::uint32_t seed) {
              return MixedValues(std::size_t{s.height} * std::max(s.step, s.width) * s.channels,
                                 seed);
            };
            const std::vector<float> a = values(first, 31), b = values(second, 32);
            const std::vector<float> bias = MixedValues(c, 33), slopes = MixedValues(c, 34);
            // Subtraction uses a scale of 1.0, which leaves negatives as they are; the others use
            // 0.25.
            const float m = operation == kSub ? 1.0f : 0.25f;
            // The destination step of width + 1 leaves one canary pixel at the end of each output
            // line.
            const std::uint32_t width = 3, height = 2, destination_step = width + 1;
            std::vector<float> expected(std::size_t{height} * destination_step * c, kCanary);
            for (std::uint32_t y = 0; y < height; ++y) {
              for (std::uint32_t x = 0; x < width; ++x) {
                for (std::uint32_t k = 0; k < c; ++k) {
                  const float u = At(a, first, y, x, k), v = At(b, second, y, x, k);
                  float r = operation == kAdd ? u + v : operation == kSub ? u - v : u * v;
                  // The biased case multiplies first and then adds the per-channel bias.
                  if (operation == kMulBiased) r += bias[k];
                  r = ScaledNegative(r, m);
                  if (with_slopes) r = ScaledNegative(r, slopes[k]);
                  expected[(std::size_t{y} * destination_step + x) * c + k] = r;
                }
              }
            }
            std::vector<float> out(expected.size(), kCanary);
            // The biased case runs kernels.mul and differs only in passing a bias address in place
            // of 0.
            const Kernel kernel = operation == kAdd   ? kernels.add
                                  : operation == kSub ? kernels.sub
                                                      : kernels.mul;
            RunKernel(kernel, {Address(a.data()), Address(b.data()), Address(out.data()),
                               first.width, first.height, first.channels, first.step, second.width,
                               second.height, second.channels, second.step, destination_step,
                               with_slopes ? Address(slopes.data()) : 0, FloatBits(m),
                               operation == kMulBiased ? Address(bias.data()) : 0});
            ExpectSameBits(out, expected, "result");
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kova::testing
