// Frame time of a fixed network of three 3 x 3 convolutions (224 x 224,
// 3 -> 16 -> 32 -> 32 channels, padding 1, ReLU) on the simulator, single-
// and multi-unit, from KOVA_Process through status polling to
// KOVA_GetOutput, beside a plain single-thread direct convolution of the
// same network. Each simulator run checks its output against the direct
// one and reports the direct time over the frame time as `direct_over_frame`. Targets: a
// single-unit frame at most 1/5 of the direct time on two cores (taskset -c 0,1), at most 1/10 on
// eight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "simulated_model.h"

namespace {

constexpr std::uint32_t kSide = 224;
constexpr std::uint32_t kChannels[4] = {3, 16, 32, 32};

using kova::benchmarks::InterleavedMatchesPlanar;
using kova::benchmarks::ReadBytes;
using kova::benchmarks::SimulatedModel;

std::string Generated(const std::string& name) {
  return std::string(KOVA_BENCHMARK_NETWORK) + "/" + name;
}

std::vector<float> ReadFloats(const std::string& name) {
  return kova::benchmarks::ReadFloats(Generated(name));
}

// Planar C x H x W in, planar N x H x W out; padding 1 reads zeros.
std::vector<float> DirectConvolution(const std::vector<float>& input, std::uint32_t in_channels,
                                     std::uint32_t out_channels, const std::vector<float>& weights,
                                     const std::vector<float>& biases) {
  std::vector<float> output(std::size_t{out_channels} * kSide * kSide);
  for (std::uint32_t f = 0; f < out_channels; ++f) {
    for (std::uint32_t y = 0; y < kSide; ++y) {
      for (std::uint32_t x = 0; x < kSide; ++x) {
        float sum = biases[f];
        for (std::uint32_t c = 0; c < in_channels; ++c) {
          for (std::uint32_t ky = 0; ky < 3; ++ky) {
            const std::int64_t iy = std::int64_t{y} + ky - 1;
            if (iy < 0 || iy >= kSide) continue;
            for (std::uint32_t kx = 0; kx < 3; ++kx) {
              const std::int64_t ix = std::int64_t{x} + kx - 1;
              if (ix < 0 || ix >= kSide) continue;
              sum += input[(std::size_t{c} * kSide + iy) * kSide + ix] *
                     weights[((f * in_channels + c) * 3 + ky) * 3 + kx];
            }
          }
        }
        output[(std::size_t{f} * kSide + y) * kSide + x] = std::max(sum, 0.0f);
      }
    }
  }
  return output;
}

std::vector<float> DirectNetwork() {
  std::vector<float> tensor = ReadFloats("input_planar.bin");
  for (int i = 0; i < 3; ++i) {
    tensor = DirectConvolution(tensor, kChannels[i], kChannels[i + 1],
                               ReadFloats("w" + std::to_string(i) + ".bin"),
                               ReadFloats("b" + std::to_string(i) + ".bin"));
  }
  return tensor;
}

// The direct network's output and its best time of two runs, measured once
// for all benchmarks.
struct Direct {
  std::vector<float> output;
  double seconds = 1e300;
};
const Direct& DirectOnce() {
  static const Direct direct = [] {
    Direct best;
    for (int run = 0; run < 2; ++run) {
      const auto start = std::chrono::steady_clock::now();
      best.output = DirectNetwork();
      best.seconds =
          std::min(best.seconds,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return direct;
}

void BM_DirectConvolutionSingleThread(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DirectNetwork());
}

void BM_SimulatorFrame(benchmark::State& state) {
  SimulatedModel model(ReadBytes(Generated("three_convolutions.onnx")), state.range(0) != 0);
  if (!model.error().empty()) {
    state.SkipWithError(model.error().c_str());
    return;
  }
  const std::vector<float> input = ReadFloats("input.bin");
  std::vector<float> output(model.output_size());
  // The first frame touches the simulated memory for the first time.
  if (!model.RunFrame(input.data(), output.data())) state.SkipWithError("the first frame failed");
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!model.RunFrame(input.data(), output.data())) {
      state.SkipWithError("a frame failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const Direct& direct = DirectOnce();
  if (!InterleavedMatchesPlanar(output, direct.output, kChannels[3])) {
    state.SkipWithError("the simulator's output differs from the direct one");
  }
  state.counters["direct_ms"] = direct.seconds * 1e3;
  state.counters["direct_over_frame"] =
      direct.seconds * static_cast<double>(state.iterations()) / seconds;
}

BENCHMARK(BM_DirectConvolutionSingleThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_SimulatorFrame)
    ->ArgName("multi_unit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
