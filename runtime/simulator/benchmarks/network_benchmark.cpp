// Frame time of resnet18- and squeezenet1_1-shaped networks (random
// weights, 224 x 224) compiled for the QB5590 family and run on the
// simulator (board type 0), single- and multi-unit, from KOVA_Process
// through status polling to KOVA_GetOutput, beside a plain single-thread
// C++ evaluation of the same ONNX model. Each simulator run checks its
// output against the naive one and reports the naive time over the frame
// time as `naive_over_frame`. Where KOVA_OUTSIDE_RUNTIME names the folder
// scripts/install-outside-runtime.sh filled, an outside runtime times the
// same models on one thread and on all processors (its output checked
// against the naive one too), and each simulator run reports the ratio of
// its frame time to the outside runtime's one-thread time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "naive_network.h"
#include "outside_runtime.h"
#include "simulated_model.h"

namespace {

using kova::benchmarks::InterleavedMatchesPlanar;
using kova::benchmarks::NaiveNetwork;
using kova::benchmarks::NaiveTensor;
using kova::benchmarks::OutsideRuntimeFolder;
using kova::benchmarks::OutsideRuntimeNamed;
using kova::benchmarks::OutsideRuntimeTimes;
using kova::benchmarks::ReadBytes;
using kova::benchmarks::ReadFloats;
using kova::benchmarks::SimulatedModel;
using kova::benchmarks::TimeInOutsideRuntime;

constexpr const char* kNetworks[] = {"resnet18", "squeezenet1_1"};

std::string Generated(const std::string& name) {
  return std::string(KOVA_BENCHMARK_NETWORKS) + "/" + name;
}

// The naive output of each network and its time (the model's parse left
// out), measured once for all benchmarks; `error` says why there is none.
struct Naive {
  NaiveTensor output;
  double seconds = 0.0;
  std::string error;
};

Naive MeasureNaive(const std::string& network) {
  const std::vector<char> bytes = ReadBytes(Generated(network + ".onnx"));
  onnx::ModelProto model;
  if (bytes.empty() || !model.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return {{}, 0.0, "cannot read " + network + ".onnx"};
  }
  try {
    const NaiveNetwork naive(std::move(model));
    const std::vector<float> input = ReadFloats(Generated("input_planar.bin"));
    const auto start = std::chrono::steady_clock::now();
    NaiveTensor output = naive.Run(input);
    return {std::move(output),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ""};
  } catch (const std::exception& error) {
    return {{}, 0.0, error.what()};
  }
}

const Naive& NaiveOnce(const std::string& network) {
  static std::map<std::string, Naive> measured;
  if (auto it = measured.find(network); it == measured.end())
    measured.emplace(network, MeasureNaive(network));
  return measured.at(network);
}

void NaiveReference(benchmark::State& state, const std::string& network) {
  const Naive& naive = NaiveOnce(network);
  if (!naive.error.empty()) state.SkipWithError(naive.error.c_str());
  for (auto _ : state) state.SetIterationTime(naive.seconds);
}

// The naive output is planar C x H x W, or a flat vector.
std::size_t Channels(const NaiveTensor& naive) {
  return naive.dims.size() == 4 ? static_cast<std::size_t>(naive.dims[1]) : naive.values.size();
}

// The outside runtime's times of each network, measured once for all
// benchmarks, and its output checked against the naive one.
const OutsideRuntimeTimes& OutsideOnce(const std::string& network) {
  static std::map<std::string, OutsideRuntimeTimes> measured;
  if (auto it = measured.find(network); it != measured.end()) return it->second;
  OutsideRuntimeTimes times =
      TimeInOutsideRuntime(OutsideRuntimeFolder(), Generated(network + ".onnx"),
                           Generated("input_planar.bin"), {1, 3, 224, 224});
  const Naive& naive = NaiveOnce(network);
  // Both lay their outputs out alike: compare them as one channel.
  if (times.error.empty() && naive.error.empty() &&
      !InterleavedMatchesPlanar(times.output, naive.output.values, 1)) {
    times.error = "the outside runtime's output differs from the naive one";
  }
  return measured.emplace(network, std::move(times)).first->second;
}

void OutsideRuntime(benchmark::State& state, const std::string& network) {
  const OutsideRuntimeTimes& outside = OutsideOnce(network);
  if (!outside.error.empty()) state.SkipWithError(outside.error.c_str());
  for (auto _ : state) state.SetIterationTime(outside.one_thread_ms * 1e-3);
  state.counters["outside_1t_ms"] = outside.one_thread_ms;
  state.counters["outside_all_ms"] = outside.all_threads_ms;
}

void SimulatorFrame(benchmark::State& state, const std::string& network, bool multi_unit) {
  SimulatedModel model(ReadBytes(Generated(network + ".onnx")), multi_unit);
  if (!model.error().empty()) {
    state.SkipWithError(model.error().c_str());
    return;
  }
  const std::vector<float> input = ReadFloats(Generated("input.bin"));
  std::vector<float> output(model.output_size());
  // The first frame touches the simulated memory for the first time.
  bool ok = model.RunFrame(input.data(), output.data());
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ok = ok && model.RunFrame(input.data(), output.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const Naive& naive = NaiveOnce(network);
  if (!naive.error.empty()) {
    state.SkipWithError(naive.error.c_str());
  } else if (!ok) {
    state.SkipWithError("a frame failed");
  } else if (!InterleavedMatchesPlanar(output, naive.output.values, Channels(naive.output))) {
    state.SkipWithError("the simulator's output differs from the naive one");
  }
  state.counters["naive_ms"] = naive.seconds * 1e3;
  state.counters["naive_over_frame"] =
      naive.seconds * static_cast<double>(state.iterations()) / seconds;
  if (OutsideRuntimeFolder().empty()) return;
  const OutsideRuntimeTimes& outside = OutsideOnce(network);
  if (!outside.error.empty()) return;
  state.counters["outside_1t_ms"] = outside.one_thread_ms;
  state.counters["outside_all_ms"] = outside.all_threads_ms;
  const double frame_ms = seconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["frame_over_outside_1t"] = frame_ms / outside.one_thread_ms;
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_outside_runtime = OutsideRuntimeNamed();
  for (const std::string network : kNetworks) {
    benchmark::RegisterBenchmark(("naive_single_thread/" + network).c_str(), NaiveReference,
                                 network)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    if (with_outside_runtime) {
      // Its own medians: one benchmark iteration stands for them.
      benchmark::RegisterBenchmark(("outside_runtime_1_thread/" + network).c_str(), OutsideRuntime,
                                   network)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
    for (const bool multi_unit : {false, true}) {
      benchmark::RegisterBenchmark(
          ("simulator_frame/" + network + (multi_unit ? "/multi_unit" : "/single_unit")).c_str(),
          SimulatorFrame, network, multi_unit)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
