// Compile time of long chains of small layers through
// KOVA_COMPILER_CompileONNX for the QB5590, single-unit and multi-unit.
// The CPU time per node stays flat when the compile grows linearly with the
// number of nodes. The chain of a million nodes takes several GiB and runs
// only with --kova_million_nodes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chain_model.h"
#include "kova_compiler.h"

namespace kova::compile_benchmark {
namespace {

void CompileChain(benchmark::State& state, chain_layer layer) {
  const std::int64_t nodes = state.range(0);
  const int multi_unit = static_cast<int>(state.range(1));
  const std::string model = MakeChainModel(layer, nodes);
  for (auto _ : state) {
    std::uint32_t* image = nullptr;
    std::uint32_t image_words = 0;
    const int result =
        KOVA_COMPILER_CompileONNX(multi_unit, KOVA_TARGET_BOARD_TYPE_QB5590, model.data(),
                                  static_cast<std::uint32_t>(model.size()), &image, &image_words);
    if (result != 0) {
      state.SkipWithError(KOVA_COMPILER_GetLastError());
      break;
    }
    benchmark::DoNotOptimize(image);
    KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB5590, image);
  }
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void RegisterChains(bool million_nodes) {
  std::vector<std::int64_t> sizes{10'000, 100'000};
  if (million_nodes) sizes.push_back(1'000'000);
  const std::pair<const char*, chain_layer> layers[] = {{"CompileConvChain", chain_layer::conv},
                                                        {"CompileAbsChain", chain_layer::abs}};
  for (const auto& [name, layer] : layers) {
    auto* chain = benchmark::RegisterBenchmark(
        name, [layer = layer](benchmark::State& state) { CompileChain(state, layer); });
    // On a busy machine the wall time mostly measures the other processes;
    // the time per node is taken from the process's own CPU time.
    chain->ArgNames({"nodes", "multi_unit"})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
    for (const std::int64_t nodes : sizes) chain->Args({nodes, 0})->Args({nodes, 1});
  }
}

// Takes the project's own flag out of the arguments before the library
// sees them; the library refuses flags it does not know.
bool TakeFlag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace kova::compile_benchmark

int main(int argc, char** argv) {
  using namespace kova::compile_benchmark;
  RegisterChains(TakeFlag(argc, argv, "--kova_million_nodes"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
