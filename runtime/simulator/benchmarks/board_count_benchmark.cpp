// What counting simulated boards costs: KOVA_GetBoardCount(0) builds and
// destroys a whole simulated board. Targets: well under 50 ms per call, and
// under 100 MiB resident for a live instance.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "kova.h"
#include "kova/runtime/simulator_functions.h"

namespace {

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))) /
         (1024.0 * 1024.0);
}

void BM_GetBoardCountOfTheSimulator(benchmark::State& state) {
  for (auto _ : state) {
    std::uint32_t count = 0;
    if (KOVA_GetBoardCount(KOVA_BOARD_TYPE_SIMULATOR, &count) != KOVA_RESULT_OK || count != 1) {
      state.SkipWithError("KOVA_GetBoardCount(0) failed");
      break;
    }
  }
}
BENCHMARK(BM_GetBoardCountOfTheSimulator)->Unit(benchmark::kMillisecond);

// Resident memory a created (not yet initialised) instance adds.
void BM_ResidentGrowthOfOneInstance(benchmark::State& state) {
  double growth = 0.0;
  for (auto _ : state) {
    const double before = ResidentMiB();
    std::uint32_t id = 0;
    if (KOVA_SIMULATOR_Create(&id) != KOVA_SIMULATOR_OK) {
      state.SkipWithError("KOVA_SIMULATOR_Create failed");
      break;
    }
    growth = ResidentMiB() - before;
    KOVA_SIMULATOR_Destroy(id);
  }
  state.counters["resident_growth_MiB"] = growth;
}
BENCHMARK(BM_ResidentGrowthOfOneInstance)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
