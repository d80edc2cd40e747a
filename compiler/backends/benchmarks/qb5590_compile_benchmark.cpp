// Compiling a three-layer 224 x 224 convolutional network in multi-unit
// mode: the four unit windows are reserved, not filled, so the compile
// costs the memory of the image, not of the board. Reports the process's
// peak resident memory with the time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "model_records.h"

namespace kova::qb5590_test {
namespace {

void CompileThreeLayerNetwork(benchmark::State& state) {
  const bool multi_unit = state.range(0) != 0;
  Constants constants;
  std::vector<onnx_node> nodes;
  std::int32_t channels = 3;
  for (std::int32_t layer = 0; layer < 3; ++layer) {
    onnx_node conv = Conv(layer == 0 ? ModelInput(0) : layer - 1, channels, 16, 3, 1, 1);
    conv.weights = constants.Make(static_cast<std::size_t>(conv.weights_number));
    conv.bias = constants.Make(16);
    conv.bias_number = 16;
    conv.activation = 1;
    nodes.push_back(conv);
    channels = 16;
  }
  const network_info info = Inputs({{3, 224, 224}});
  for (auto _ : state) {
    CompileResult result = Compile(info, nodes, multi_unit);
    if (result.code != 0) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(result.words.data());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(CompileThreeLayerNetwork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova::qb5590_test

BENCHMARK_MAIN();
