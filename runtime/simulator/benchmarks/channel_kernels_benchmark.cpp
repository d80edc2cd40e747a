// One call of each kernel that runs across channels in vector lanes, in
// every build this processor can run, on shapes of resnet18 and
// squeezenet1_1 layers: one vector core's share of a pooling or an
// addition, a depthwise strip, the last average pooling and the dense
// layer. Single-threaded, so the time is the kernel's own.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../kernels/channel_kernels.h"

namespace {

using kova::ChannelKernels;
using kova::Kernel;
using Params = std::array<std::size_t, kova::MAX_RPC_PARAMS>;

// Addresses travel in the same std::size_t slots as counts and shapes.
std::size_t Address(const void* p) { return reinterpret_cast<std::size_t>(p); }
// A float argument goes in a slot as its 32-bit pattern, widened to std::size_t.
std::size_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Normally distributed values from a fixed seed, so every run and every build gets the same
// operands.
std::vector<float> Random(std::size_t count) {
  std::mt19937 random(7);
  std::normal_distribution<float> value;
  std::vector<float> values(count);
  for (float& v : values) v = value(random);
  return values;
}

// A kernel with its operands, called again and again.
struct Case {
  // The operands, owned by the case; params turns their addresses and the shape into the kernel's
  // argument slots.
  std::vector<std::vector<float>> buffers;
  std::function<Params(std::vector<std::vector<float>>&)> params;
};

void Time(benchmark::State& state, Kernel ChannelKernels::*kernel, const ChannelKernels& kernels,
          Case c) {
  // The slots are built from the buffers of this call's own c, so the addresses stay valid for the
  // whole loop.
  const Params params = c.params(c.buffers);
  // One vector core serves every iteration.
  kova::VXU core;
  for (auto _ : state) {
    (kernels.*kernel)(kova::KernelCall{params.data(), core});
    // Makes the kernel's writes count as observed, so the call is not dropped as unused.
    benchmark::ClobberMemory();
  }
}

// 3 x 3 windows at stride 2 over 64 channels, 14 output pixels (a quarter
// of a 56-pixel line) by 8 lines.
Case Pooling() {
  // A source row of 2 * 14 + 1 = 29 pixels holds 14 windows 3 wide at stride 2, the last ending at
  // 2 * 13 + 3 = 29; 2 * 8 + 1 = 17 source lines likewise cover 8 output lines.
  constexpr std::uint32_t kChannels = 64, kWidth = 14, kLines = 8, kSourceStep = 2 * kWidth + 1;
  return {{Random(std::size_t{2 * kLines + 1} * kSourceStep * kChannels),
           Random(kWidth * kLines * kChannels)},
          [](auto& b) {
            return Params{Address(b[0].data()),
                          Address(b[1].data()),
                          kSourceStep,
                          kChannels,
                          kWidth,
                          kLines,
                          kWidth,
                          3,
                          3,
                          2,
                          2,
                          Bits(1.0f)};
          }};
}

// 128 channels, 14 pixels by 4 lines at stride 1, with biases and ReLU.
Case Depthwise() {
  // A row of 14 + 2 = 16 pixels and 4 + 2 = 6 lines hold 14 by 4 windows 3 wide at stride 1.
  constexpr std::uint32_t kChannels = 128, kWidth = 14, kLines = 4, kSourceStep = kWidth + 2;
  return {{Random(std::size_t{kLines + 2} * kSourceStep * kChannels),
           Random(kWidth * kLines * kChannels), Random(9 * kChannels), Random(kChannels)},
          [](auto& b) {
            return Params{Address(b[0].data()),
                          Address(b[1].data()),
                          kSourceStep,
                          kChannels,
                          kWidth,
                          kLines,
                          kWidth,
                          1,
                          Bits(0.0f),
                          Address(b[2].data()),
                          Address(b[3].data()),
                          0,
                          0,
                          0};
          }};
}

// 7 x 7 pixels of 512 channels.
Case GlobalAverage() {
  // 1 / 49 is one over the 7 * 7 pixels averaged, passed as bits.
  return {{Random(7 * 7 * 512), Random(512)}, [](auto& b) {
            return Params{Address(b[0].data()), Address(b[1].data()), 7, 7, 7, 512,
                          Bits(1.0f / 49.0f)};
          }};
}

// 512 inputs, 1000 outputs with biases.
Case DenseLayer() {
  // Input of 512, output of 1000, a 512 * 1000 buffer with one value for each input and output
  // pair, and 1000 more.
  return {{Random(512), Random(1000), Random(512 * 1000), Random(1000)}, [](auto& b) {
            return Params{Address(b[0].data()),
                          Address(b[1].data()),
                          Address(b[2].data()),
                          Address(b[3].data()),
                          0,
                          512,
                          1000,
                          Bits(1.0f)};
          }};
}

// A residual addition with ReLU: 14 pixels by 8 lines of 64 channels.
Case Addition() {
  // Two sources and the result, each 14 * 8 * 64 = 7168 floats.
  constexpr std::uint32_t kChannels = 64, kWidth = 14, kLines = 8;
  return {{Random(kWidth * kLines * kChannels), Random(kWidth * kLines * kChannels),
           Random(kWidth * kLines * kChannels)},
          [](auto& b) {
            return Params{Address(b[0].data()),
                          Address(b[1].data()),
                          Address(b[2].data()),
                          kWidth,
                          kLines,
                          kChannels,
                          kWidth,
                          kWidth,
                          kLines,
                          kChannels,
                          kWidth,
                          kWidth,
                          0,
                          Bits(0.0f),
                          0};
          }};
}

}  // namespace

int main(int argc, char** argv) {
  // Member pointers name each kernel once, so the loop below can take it from every build.
  const std::pair<const char*, Kernel ChannelKernels::*> kernels[] = {
      {"max_pooling", &ChannelKernels::max_pooling},
      {"average_pooling", &ChannelKernels::average_pooling},
      {"depthwise_convolution", &ChannelKernels::depthwise_convolution},
      {"global_average_pooling", &ChannelKernels::global_average_pooling},
      {"dense", &ChannelKernels::dense},
      {"add", &ChannelKernels::add}};
  // Every build this processor can run gets one row per kernel, named kernel/instruction set.
  for (const ChannelKernels& build : kova::RunnableChannelKernels()) {
    for (const auto& [name, kernel] : kernels) {
      const std::string kind = name;
      // Max and average pooling both fall through to the same pooling case.
      const Case c = kind == "depthwise_convolution"    ? Depthwise()
                     : kind == "global_average_pooling" ? GlobalAverage()
                     : kind == "dense"                  ? DenseLayer()
                     : kind == "add"                    ? Addition()
                                                        : Pooling();
      // The case is handed over whole; its argument slots are made only when Time runs.
      benchmark::RegisterBenchmark((kind + "/" + build.instruction_set).c_str(), Time, kernel,
                                   build, c)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  // An argument the library does not know ends the program with 1 before any row runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
