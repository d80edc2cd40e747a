#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "kova/kernel_processing_dispatcher.h"
#include "vector_core_harness.h"

namespace kova::testing {

// One kernel function of a single-unit model as the cluster program sees
// it: function 0 its input, function 1 the kernel, both with buffers whose
// margins hold a marker, and four live vector cores.
class KernelFunctionBench {
 public:
  static constexpr float kMarker = 12345.0f;

  struct Shape {
    std::uint32_t width, height, channels;
    // Margins of the buffer around the data.
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  };

  // `kernel` holds everything but the tensor fields and addresses; its
  // padding counts decide the padding areas and the input offset, which are
  // filled in as the compiler lays them out for one unit.
  KernelFunctionBench(const Shape& input, const Shape& output,
                      const ddr::ConvolutionHeader& kernel);

  ddr::FuncHeader& input() { return *input_header_; }
  ddr::ConvolutionHeader& kernel() { return *kernel_header_; }
  float* InputPixel(std::uint32_t y, std::uint32_t x) const;
  float* OutputPixel(std::uint32_t y, std::uint32_t x) const;
  // Runs the function through `dispatcher`, bound to this cluster as for a
  // newly loaded model.
  void Run(KernelProcessingDispatcher& dispatcher);
  // Runs it again as the next frame of the same model.
  void RunNextFrame(KernelProcessingDispatcher& dispatcher) { Process(dispatcher); }
  // Floats of the output buffer outside the data that no longer hold the
  // marker (the input's padding areas are the dispatcher's to fill).
  std::uint32_t ChangedOutputMargin() const;

  // Every float of the output's first `channels` channels against
  // expected(y, x, channel), bit for bit, and nothing stored beside it.
  template <typename Expected>
  void ExpectOutput(std::uint32_t channels, Expected expected) const {
    std::uint32_t mismatches = 0;
    for (std::uint32_t y = 0; y < output_shape_.height; ++y) {
      for (std::uint32_t x = 0; x < output_shape_.width; ++x) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          const float want = expected(y, x, c);
          const float got = OutputPixel(y, x)[c];
          if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want) &&
              mismatches++ < 5) {
            ADD_FAILURE() << "at " << y << "," << x << " channel " << c << ": " << got
                          << " != " << want;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(ChangedOutputMargin(), 0u) << "stored outside the output";
  }

 private:
  void Process(KernelProcessingDispatcher& dispatcher);
  static void Describe(ddr::FuncHeader& header, const Shape& shape, std::vector<float>& buffer);

  std::unique_ptr<std::uint8_t[]> record_;
  ddr::CPUInterproc* link_clusters_[CLUSTERS] = {};
  ddr::ModelHeader* link_models_[CLUSTERS] = {};
  ddr::VXUInterproc* link_cores_[VXU_IN_CLUSTER] = {};
  std::unique_ptr<ddr::FuncHeader> input_header_;
  std::unique_ptr<ddr::ConvolutionHeader> kernel_header_;
  std::vector<float> input_buffer_, output_buffer_;
  Shape output_shape_;
  VectorCoreHarness cores_{4};
};

// Fills `count` floats with a deterministic spread of small values whose
// products and sums round differently in each order.
void FillValues(float* data, std::size_t count, std::uint32_t seed);
// One value per channel (FillValues), then zeros up to the even count the
// kernels read.
std::vector<float> ChannelValues(std::uint32_t channels, std::uint32_t seed);

inline std::uint32_t Even(std::uint32_t n) { return (n + 1) & ~1u; }

// A padded axis as the compiler pads it: (kernel - 1) / 2 before, the rest
// of kernel - 1 after, on the shortest input that gives the output.
struct Axis {
  std::uint32_t input, before, after;
};

struct Window {
  std::uint32_t kernel_width, kernel_height, stride_width, stride_height;
};

// A convolution or pooling function on an input padded as the compiler pads
// it: the bench, the two padded axes, and the weights, biases and slopes
// the kernel header may point at. A test's case derives from it and adds
// its reference, Expected(y, x, channel).
class WindowFunction {
 public:
  // The input buffer's margins beyond the padding.
  struct Margins {
    std::uint32_t left, top, right, bottom;
  };

  WindowFunction(ddr::FunctionType type, const Window& window, bool padded, float relu_multiplier,
                 std::uint32_t input_channels, const Margins& input_margins,
                 const KernelFunctionBench::Shape& output);

  KernelFunctionBench& bench() { return bench_; }
  // Whether row y, column x of the padded input lies on the input.
  bool Inside(std::uint32_t y, std::uint32_t x) const;
  // The input's value there, or `padding` off the input.
  float In(std::uint32_t y, std::uint32_t x, std::uint32_t channel, float padding = 0.0f) const;

 protected:
  Axis rows_, columns_;
  KernelFunctionBench bench_;
  std::vector<float> weights_, biases_, slopes_;
};

// Checks the output's first `channels` channels against function.Expected,
// bit for bit; ExpectMatchesReference first runs `function` through a new
// `Dispatcher`.
template <typename Function>
void ExpectOutputOf(Function& function, std::uint32_t channels) {
  function.bench().ExpectOutput(channels,
                                [&](std::uint32_t y, std::uint32_t x, std::uint32_t channel) {
                                  return function.Expected(y, x, channel);
                                });
}

template <typename Dispatcher, typename Function>
void ExpectMatchesReference(Function& function, std::uint32_t channels) {
  Dispatcher dispatcher;
  function.bench().Run(dispatcher);
  ExpectOutputOf(function, channels);
}

}  // namespace kova::testing
