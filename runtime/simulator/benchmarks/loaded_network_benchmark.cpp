// Frame times of the benchmark networks on the simulator (board type 0)
// on a machine doing other work, beside the same frames on an idle one:
// single- and multi-unit frames of resnet18, squeezenet1_1 and the small
// three-convolution network, each with no load, with one busy process kept
// to the first processor this process may use, and with one busy process
// kept to each of them (the benchmark starts and stops them). Where
// KOVA_OUTSIDE_RUNTIME names an installed outside runtime, its one-thread
// time under the same load stands beside them. Every frame's output must
// have the bits of the network's first frame, taken idle.
//
// Counters: `longest_ms` (the row's slowest frame), `failed` (frames that
// did not end, such as KOVA_RESULT_INCOMPLETE after the simulator's wait),
// `busy` (busy processes), `frame_over_outside_1t` (the median frame over
// the outside runtime's one-thread time under the same load),
// `multi_over_single` (a multi-unit median over the single-unit median
// under the same load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "busy_processes.h"
#include "outside_runtime.h"
#include "simulated_model.h"

namespace {

using kova::benchmarks::BusyProcesses;
using kova::benchmarks::OutsideRuntimeFolder;
using kova::benchmarks::OutsideRuntimeNamed;
using kova::benchmarks::OutsideRuntimeTimes;
using kova::benchmarks::ReadBytes;
using kova::benchmarks::ReadFloats;
using kova::benchmarks::SimulatedModel;
using kova::benchmarks::TimeInOutsideRuntime;

struct Network {
  const char* name;
  const char* folder;
};

constexpr Network kNetworks[] = {{"resnet18", KOVA_BENCHMARK_NETWORKS},
                                 {"squeezenet1_1", KOVA_BENCHMARK_NETWORKS},
                                 {"three_convolutions", KOVA_BENCHMARK_NETWORK}};

enum class Load { idle, one_busy, all_busy };
constexpr Load kLoads[] = {Load::idle, Load::one_busy, Load::all_busy};

const char* LoadName(Load load) {
  switch (load) {
    case Load::idle: return "idle";
    case Load::one_busy: return "one_busy";
    case Load::all_busy: return "all_busy";
  }
  return "";
}

int BusyCount(Load load) {
  switch (load) {
    case Load::idle: return 0;
    case Load::one_busy: return 1;
    case Load::all_busy: return BusyProcesses::Processors();
  }
  return 0;
}

constexpr int kFrames = 9;
// A row whose frames take longer than this in all ends early.
constexpr std::chrono::seconds kRowBudget{90};

std::string File(const Network& network, const std::string& name) {
  return std::string(network.folder) + "/" + name;
}

// One compiled and loaded model at a time, with its first (idle) frame's
// output, against which every later frame is checked bit for bit.
struct LoadedModel {
  std::string key;
  std::unique_ptr<SimulatedModel> model;
  std::vector<float> first_output;
  bool first_frame_ok = false;
};

LoadedModel& ModelFor(const Network& network, bool multi_unit, const std::vector<float>& input) {
  static LoadedModel loaded;
  const std::string key = std::string(network.name) + (multi_unit ? "/multi" : "/single");
  if (loaded.key != key) {
    loaded.model.reset();
    loaded.key = key;
    loaded.model = std::make_unique<SimulatedModel>(
        ReadBytes(File(network, std::string(network.name) + ".onnx")), multi_unit);
    loaded.first_output.assign(loaded.model->error().empty() ? loaded.model->output_size() : 0,
                               0.0f);
    loaded.first_frame_ok = loaded.model->error().empty() &&
                            loaded.model->RunFrame(input.data(), loaded.first_output.data());
  }
  return loaded;
}

// Medians measured so far, by "<load>/<network>/<what>", for the ratios.
std::map<std::string, double>& Medians() {
  static std::map<std::string, double> medians;
  return medians;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void OutsideRuntime(benchmark::State& state, const Network& network, Load load) {
  OutsideRuntimeTimes times;
  int busy_count = 0;
  {
    const BusyProcesses busy(BusyCount(load));
    busy_count = busy.count();
    times = TimeInOutsideRuntime(OutsideRuntimeFolder(),
                                 File(network, std::string(network.name) + ".onnx"),
                                 File(network, "input_planar.bin"), {1, 3, 224, 224});
  }
  if (!times.error.empty()) state.SkipWithError(times.error.c_str());
  for (auto _ : state) state.SetIterationTime(times.one_thread_ms * 1e-3);
  Medians()[std::string(LoadName(load)) + "/" + network.name + "/outside"] = times.one_thread_ms;
  state.counters["outside_all_ms"] = times.all_threads_ms;
  state.counters["busy"] = busy_count;
}

void SimulatorFrames(benchmark::State& state, const Network& network, bool multi_unit, Load load) {
  const std::vector<float> input = ReadFloats(File(network, "input.bin"));
  LoadedModel& loaded = ModelFor(network, multi_unit, input);
  if (!loaded.model->error().empty()) {
    state.SkipWithError(loaded.model->error().c_str());
    return;
  }
  if (!loaded.first_frame_ok) {
    state.SkipWithError("the first frame failed");
    return;
  }
  std::vector<float> output(loaded.first_output.size());
  std::vector<double> milliseconds;
  int failed = 0;
  bool same_bits = true;
  int busy_count = 0;
  {
    const BusyProcesses busy(BusyCount(load));
    busy_count = busy.count();
    const auto row_start = std::chrono::steady_clock::now();
    for (int frame = 0;
         frame < kFrames && std::chrono::steady_clock::now() - row_start < kRowBudget; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      const bool ok = loaded.model->RunFrame(input.data(), output.data());
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      failed += ok ? 0 : 1;
      same_bits = same_bits && (!ok || std::memcmp(output.data(), loaded.first_output.data(),
                                                   output.size() * sizeof(float)) == 0);
    }
  }
  const double median = Median(milliseconds);
  for (auto _ : state) state.SetIterationTime(median * 1e-3);
  if (!same_bits) state.SkipWithError("a frame's output differs from the first frame's");
  const std::string prefix = std::string(LoadName(load)) + "/" + network.name + "/";
  Medians()[prefix + (multi_unit ? "multi" : "single")] = median;
  state.counters["frames"] = static_cast<double>(milliseconds.size());
  state.counters["longest_ms"] = *std::max_element(milliseconds.begin(), milliseconds.end());
  state.counters["failed"] = failed;
  state.counters["busy"] = busy_count;
  if (const auto outside = Medians().find(prefix + "outside");
      outside != Medians().end() && outside->second > 0) {
    state.counters["frame_over_outside_1t"] = median / outside->second;
  }
  if (const auto single = Medians().find(prefix + "single");
      multi_unit && single != Medians().end()) {
    state.counters["multi_over_single"] = median / single->second;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_outside_runtime = OutsideRuntimeNamed();
  for (const Network& network : kNetworks) {
    // One model compiled and loaded at a time: each mode's loads follow
    // one another.
    for (const bool multi_unit : {false, true}) {
      for (const Load load : kLoads) {
        const std::string row = std::string(LoadName(load)) + "/" + network.name + "/";
        if (!multi_unit && with_outside_runtime && load != Load::one_busy) {
          benchmark::RegisterBenchmark((row + "outside_runtime_1_thread").c_str(), OutsideRuntime,
                                       network, load)
              ->Unit(benchmark::kMillisecond)
              ->UseManualTime()
              ->Iterations(1);
        }
        benchmark::RegisterBenchmark((row + (multi_unit ? "multi_unit" : "single_unit")).c_str(),
                                     SimulatorFrames, network, multi_unit, load)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
