// The engine emulator on the simulator benchmarks' fixed network of three
// 3 x 3 convolutions (224 x 224, 3 -> 16 -> 32 -> 32 channels, padding 1,
// ReLU) compiled for the QB3340 family: the build of the network from its
// Config Block and one pass, timed beside the naive single-thread direct
// evaluation of the same network in the same run, whose output each pass is
// checked against.
//
// Counters: `direct_ms` and `direct_over_build_and_pass`; `peak_rss_MiB`,
// the process's peak resident memory during the emulator's passes, what was
// resident before included (target: under 128 MiB); for an instance that is constructed, built and
// destroyed, `built_resident_MiB` (the memory its layers touch; the arena is reserved, not touched)
// and `left_resident_MiB` (target: nothing measurable).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <onnx/onnx_pb.h>

#include "kova/emulator/emu_tza.h"
#include "kova_compiler.h"
#include "naive_network.h"
#include "simulated_model.h"

namespace {

constexpr std::size_t kSide = 224;
constexpr std::size_t kInChannels = 3, kOutChannels = 32;
// A plane of the engine's layout: rows of 224 floats, rounded up to 64, and
// 64 more.
constexpr std::size_t kPlaneFloats = kSide * kSide + 64;

using kova::benchmarks::ReadBytes;
using kova::benchmarks::ReadFloats;

std::string Generated(const std::string& name) {
  return std::string(KOVA_BENCHMARK_NETWORK) + "/" + name;
}

// The Config Block of the network; empty, and the benchmark skipped with
// the compiler's text, when the compile fails.
std::vector<std::uint32_t> CompileForQB3340(benchmark::State& state) {
  const std::vector<char> onnx = ReadBytes(Generated("three_convolutions.onnx"));
  std::uint32_t* model = nullptr;
  std::uint32_t size = 0;
  std::vector<std::uint32_t> words;
  if (KOVA_COMPILER_CompileONNX(0, KOVA_TARGET_BOARD_TYPE_QB3340, onnx.data(),
                                static_cast<std::uint32_t>(onnx.size()), &model, &size) == 0) {
    words.assign(model, model + size);
  } else {
    state.SkipWithError(KOVA_COMPILER_GetLastError());
  }
  KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB3340, model);
  return words;
}

std::vector<float> PlanarToPlanes(const std::vector<float>& planar, std::size_t channels) {
  std::vector<float> planes(channels * kPlaneFloats, 0.0f);
  for (std::size_t c = 0; c < channels; ++c) {
    std::copy_n(planar.begin() + c * kSide * kSide, kSide * kSide,
                planes.begin() + c * kPlaneFloats);
  }
  return planes;
}

// Pixel after pixel, all channels of a pixel together, as the shared
// comparison takes them.
std::vector<float> PlanesToInterleaved(const std::vector<float>& planes, std::size_t channels) {
  std::vector<float> interleaved(channels * kSide * kSide);
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < kSide * kSide; ++i)
      interleaved[i * channels + c] = planes[c * kPlaneFloats + i];
  }
  return interleaved;
}

// The naive network's output and its best time of two runs, measured once.
struct Direct {
  std::vector<float> output;
  double seconds = 1e300;
  std::string error;
};
const Direct& DirectOnce() {
  static const Direct direct = [] {
    Direct best;
    const std::vector<char> bytes = ReadBytes(Generated("three_convolutions.onnx"));
    onnx::ModelProto model;
    if (!model.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      best.error = "cannot read three_convolutions.onnx";
      return best;
    }
    const kova::benchmarks::NaiveNetwork naive(std::move(model));
    const std::vector<float> input = ReadFloats(Generated("input_planar.bin"));
    for (int run = 0; run < 2; ++run) {
      const auto start = std::chrono::steady_clock::now();
      best.output = naive.Run(input).values;
      best.seconds =
          std::min(best.seconds,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return direct;
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Later repetitions run after the direct evaluation, whose own peak, and
// the heap the allocator kept from it, would otherwise count: the heap goes
// back and the peak starts again from what is resident then.
void ResetPeakResident() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_EmulatorBuildAndPass(benchmark::State& state) {
  const std::vector<std::uint32_t> words = CompileForQB3340(state);
  if (words.empty()) return;
  const std::vector<float> input =
      PlanarToPlanes(ReadFloats(Generated("input_planar.bin")), kInChannels);
  std::vector<float> result(kOutChannels * kPlaneFloats, 0.0f);
  kova::emulator::S_TZInfo info{};
  info.slots[kova::emulator::kResultSlotsBank0] = result.data();
  double seconds = 0.0;
  ResetPeakResident();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    kova::emulator::C_EMU_TZA emulator;
    if (!emulator.Init(words, false, false, "") || !emulator.Operate(input, info)) {
      state.SkipWithError("the emulator failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
  const Direct& direct = DirectOnce();
  if (!direct.error.empty()) {
    state.SkipWithError(direct.error.c_str());
    return;
  }
  if (!kova::benchmarks::InterleavedMatchesPlanar(PlanesToInterleaved(result, kOutChannels),
                                                  direct.output, kOutChannels)) {
    state.SkipWithError("the emulator's output differs from the direct one");
  }
  state.counters["direct_ms"] = direct.seconds * 1e3;
  state.counters["direct_over_build_and_pass"] =
      direct.seconds * static_cast<double>(state.iterations()) / seconds;
}

void BM_InstanceBuiltAndDestroyed(benchmark::State& state) {
  const std::vector<std::uint32_t> words = CompileForQB3340(state);
  if (words.empty()) return;
  double built = 0.0, left = 0.0;
  for (auto _ : state) {
    const double before = ResidentMiB();
    {
      kova::emulator::C_EMU_TZA emulator;
      if (!emulator.Init(words, false, false, "")) {
        state.SkipWithError("the emulator failed");
        return;
      }
      built = ResidentMiB() - before;
    }
    left = ResidentMiB() - before;
  }
  state.counters["built_resident_MiB"] = built;
  state.counters["left_resident_MiB"] = left;
}

BENCHMARK(BM_EmulatorBuildAndPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstanceBuiltAndDestroyed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
