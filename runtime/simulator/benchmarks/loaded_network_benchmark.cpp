// Frame times of the benchmark networks on the simulator (board type 0)
// on a machine doing other work, beside the same frames on an idle one:
// single- and multi-unit frames of resnet18, squeezenet1_1 and the small
// three-convolution network, each with no load, with one busy process kept
// to the first processor this process may use, with one, two and four busy
// processes kept to each of them (the benchmark starts and stops them), and
// with two to each while /proc/stat is hidden from the process, so that
// the board cannot tell other work from its own. Where KOVA_OUTSIDE_RUNTIME
// names an installed outside runtime, its one-thread time under the same
// load stands beside them. Every frame's output must have the bits of the
// network's first frame, taken idle.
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
#include <optional>
#include <string>
#include <vector>

#include "busy_processes.h"
#include "hidden_proc_stat.h"
#include "outside_runtime.h"
#include "simulated_model.h"

namespace {

using kova::benchmarks::BusyProcesses;
using kova::benchmarks::HiddenProcStat;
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

struct Load {
  const char* name;
  int busy_on_each;  // busy processes kept to each processor this process may use
  bool one_busy;     // one busy process, kept to the first of them
  bool proc_stat_hidden;
};

constexpr Load kLoads[] = {
    {"idle", 0, false, false},    {"one_busy", 0, true, false},
    {"busy_1x", 1, false, false}, {"busy_2x", 2, false, false},
    {"busy_4x", 4, false, false}, {"proc_stat_hidden_busy_2x", 2, false, true}};

// A row's load, from construction to destruction.
class RowLoad {
 public:
  explicit RowLoad(const Load& load)
      : busy_(load.one_busy ? 1 : load.busy_on_each * BusyProcesses::Processors()) {
    if (load.proc_stat_hidden) hidden_.emplace();
  }

  int busy() const { return busy_.count(); }
  // Why the row does not have the load it asks for; empty when it has.
  std::string error() const { return hidden_ ? hidden_->error() : std::string(); }

 private:
  std::optional<HiddenProcStat> hidden_;
  BusyProcesses busy_;
};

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

void OutsideRuntime(benchmark::State& state, const Network& network, const Load& load) {
  OutsideRuntimeTimes times;
  int busy_count = 0;
  {
    const RowLoad row_load(load);
    busy_count = row_load.busy();
    times = TimeInOutsideRuntime(OutsideRuntimeFolder(),
                                 File(network, std::string(network.name) + ".onnx"),
                                 File(network, "input_planar.bin"), {1, 3, 224, 224});
  }
  if (!times.error.empty()) state.SkipWithError(times.error.c_str());
  for (auto _ : state) state.SetIterationTime(times.one_thread_ms * 1e-3);
  Medians()[std::string(load.name) + "/" + network.name + "/outside"] = times.one_thread_ms;
  state.counters["outside_all_ms"] = times.all_threads_ms;
  state.counters["busy"] = busy_count;
}

void SimulatorFrames(benchmark::State& state, const Network& network, bool multi_unit,
                     const Load& load) {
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
    const RowLoad row_load(load);
    if (!row_load.error().empty()) {
      state.SkipWithError(row_load.error().c_str());
      return;
    }
    busy_count = row_load.busy();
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
  const std::string prefix = std::string(load.name) + "/" + network.name + "/";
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
  // Before any thread starts.
  HiddenProcStat::TakeOwnMounts();
  const bool with_outside_runtime = OutsideRuntimeNamed();
  for (const Network& network : kNetworks) {
    // One model compiled and loaded at a time: each mode's loads follow
    // one another.
    for (const bool multi_unit : {false, true}) {
      for (const Load& load : kLoads) {
        const std::string row = std::string(load.name) + "/" + network.name + "/";
        if (!multi_unit && with_outside_runtime && !load.one_busy) {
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
