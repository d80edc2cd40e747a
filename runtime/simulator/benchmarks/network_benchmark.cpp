// Frame time of resnet18- and squeezenet1_1-shaped networks (random
// weights, 224 x 224) compiled for the QB5590 family and run on the
// simulator (board type 0), single- and multi-unit, from KOVA_Process
// through status polling to KOVA_GetOutput, beside a plain single-thread
// C++ evaluation of the same ONNX model. Each simulator run checks its
// output against the naive one and reports the naive time over the frame
// time as `naive_over_frame`. The outside runtime's time comes from
// time_outside_runtime.py beside this file, when onnxruntime is installed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "kova.h"
#include "kova_compiler.h"
#include "naive_network.h"

namespace {

using kova::benchmarks::NaiveNetwork;
using kova::benchmarks::NaiveTensor;

constexpr const char* kNetworks[] = {"resnet18", "squeezenet1_1"};

std::vector<char> ReadFile(const std::string& name) {
  std::ifstream file(std::string(KOVA_BENCHMARK_NETWORKS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<float> ReadFloats(const std::string& name) {
  const std::vector<char> bytes = ReadFile(name);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The naive output of each network and its time (the model's parse left
// out), measured once for all benchmarks; `error` says why there is none.
struct Naive {
  NaiveTensor output;
  double seconds = 0.0;
  std::string error;
};

Naive MeasureNaive(const std::string& network) {
  const std::vector<char> bytes = ReadFile(network + ".onnx");
  onnx::ModelProto model;
  if (bytes.empty() || !model.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return {{}, 0.0, "cannot read " + network + ".onnx"};
  }
  try {
    const NaiveNetwork naive(std::move(model));
    const std::vector<float> input = ReadFloats("input_planar.bin");
    const auto start = std::chrono::steady_clock::now();
    NaiveTensor output = naive.Run(input);
    return {std::move(output), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ""};
  } catch (const std::exception& error) {
    return {{}, 0.0, error.what()};
  }
}

const Naive& NaiveOnce(const std::string& network) {
  static std::map<std::string, Naive> measured;
  if (auto it = measured.find(network); it == measured.end()) measured.emplace(network, MeasureNaive(network));
  return measured.at(network);
}

void NaiveReference(benchmark::State& state, const std::string& network) {
  const Naive& naive = NaiveOnce(network);
  if (!naive.error.empty()) state.SkipWithError(naive.error.c_str());
  for (auto _ : state) state.SetIterationTime(naive.seconds);
}

// The simulator gives H x W x C interleaved, the naive one C x H x W planar
// (the same for a flat vector). rtol 1e-4 and atol 1e-4 x max|ref|: the two
// sum in different orders.
bool SameAsNaive(const std::vector<float>& output, const NaiveTensor& naive) {
  if (output.size() != naive.values.size()) return false;
  const std::size_t channels = naive.dims.size() == 4 ? static_cast<std::size_t>(naive.dims[1]) : output.size();
  const std::size_t plane = naive.values.size() / channels;
  float largest = 0.0f;
  for (float v : naive.values) largest = std::max(largest, std::abs(v));
  for (std::size_t i = 0; i < output.size(); ++i) {
    const float expected = naive.values[(i % channels) * plane + i / channels];
    if (!(std::abs(output[i] - expected) <= 1e-4f * std::abs(expected) + 1e-4f * largest)) return false;
  }
  return true;
}

void SimulatorFrame(benchmark::State& state, const std::string& network, bool multi_unit) {
  const std::vector<char> onnx = ReadFile(network + ".onnx");
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  if (KOVA_COMPILER_CompileONNX(multi_unit ? 1 : 0, 1, onnx.data(), static_cast<std::uint32_t>(onnx.size()), &model,
                                &words) != 0) {
    state.SkipWithError(KOVA_COMPILER_GetLastError());
    return;
  }
  std::uint32_t handle = 0;
  KOVA_Create(&handle);
  const std::uint32_t* models[4] = {model};
  std::uint32_t sizes[4] = {words};
  KOVA_MODEL_INFO info{};
  if (KOVA_Initialize(handle, KOVA_BOARD_TYPE_SIMULATOR, 0, 0, models, sizes) != KOVA_RESULT_OK ||
      KOVA_GetModelInfo(handle, 0, &info) != KOVA_RESULT_OK) {
    state.SkipWithError("KOVA_Initialize failed");
  } else {
    const std::vector<float> input = ReadFloats("input.bin");
    const KOVA_TENSOR_SHAPE& shape = info.outputs[0];
    std::vector<float> output(std::size_t{shape.width} * shape.height * shape.depth);
    const float* inputs[] = {input.data()};
    float* outputs[] = {output.data()};
    const auto frame = [&] {
      if (KOVA_Process(handle, 0, inputs) != KOVA_RESULT_OK) return false;
      std::uint32_t status = 1;
      while (status == 1) KOVA_GetStatus(handle, 0, &status);
      double fps = 0.0;
      return KOVA_GetOutput(handle, 0, outputs, &fps) == KOVA_RESULT_OK;
    };
    // The first frame touches the simulated memory for the first time.
    bool ok = frame();
    double seconds = 0.0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      ok = ok && frame();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const Naive& naive = NaiveOnce(network);
    if (!naive.error.empty()) {
      state.SkipWithError(naive.error.c_str());
    } else if (!ok) {
      state.SkipWithError("a frame failed");
    } else if (!SameAsNaive(output, naive.output)) {
      state.SkipWithError("the simulator's output differs from the naive one");
    }
    state.counters["naive_ms"] = naive.seconds * 1e3;
    state.counters["naive_over_frame"] = naive.seconds * static_cast<double>(state.iterations()) / seconds;
  }
  KOVA_Destroy(handle);
  KOVA_COMPILER_FreeModel(1, model);
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string network : kNetworks) {
    benchmark::RegisterBenchmark(("naive_single_thread/" + network).c_str(), NaiveReference, network)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    for (const bool multi_unit : {false, true}) {
      benchmark::RegisterBenchmark(
          ("simulator_frame/" + network + (multi_unit ? "/multi_unit" : "/single_unit")).c_str(), SimulatorFrame,
          network, multi_unit)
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
