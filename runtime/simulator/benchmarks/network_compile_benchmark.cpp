// Compile time and peak memory of the resnet50-shaped network (random
// weights, 224 x 224) through KOVA_COMPILER_CompileONNX, for the QB5590
// family single- and multi-unit and for the QB3340 family.
//
// A process's peak resident memory only grows, so every compile runs in a
// child process of its own, forked after the model file is read: its peak
// (`peak_rss_MiB`) is what a program that holds the model bytes and compiles
// them once needs, and is set beside the model's own size (`model_MiB`) and
// the image's (`image_MiB`). The time is the child's compile call alone;
// `cpu_s` is the child's processor time, which a busy machine disturbs less.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kova_compiler.h"
#include "simulated_model.h"

namespace {

// What a child reports through its pipe.
struct CompileReport {
  int result = -1;
  double seconds = 0.0;
  std::uint32_t image_words = 0;
  char error[256] = {};
};

CompileReport CompileOnce(const std::vector<char>& model, int board_type, int multi_unit) {
  CompileReport report;
  std::uint32_t* image = nullptr;
  const auto start = std::chrono::steady_clock::now();
  report.result = KOVA_COMPILER_CompileONNX(multi_unit, board_type, model.data(),
                                            static_cast<std::uint32_t>(model.size()), &image,
                                            &report.image_words);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (report.result != KOVA_COMPILER_RESULT_OK) {
    std::strncpy(report.error, KOVA_COMPILER_GetLastError(), sizeof report.error - 1);
  } else {
    KOVA_COMPILER_FreeModel(board_type, image);
  }
  return report;
}

// What the system counted for a child.
struct ChildUsage {
  long peak_kib = 0;
  double cpu_seconds = 0.0;
};

// Runs CompileOnce in a fresh child. The report's result stays -1 when the
// child failed.
CompileReport CompileInChild(const std::vector<char>& model, int board_type, int multi_unit,
                             ChildUsage& child_usage) {
  CompileReport report;
  int channel[2];
  if (pipe(channel) != 0) return report;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const CompileReport own = CompileOnce(model, board_type, multi_unit);
    const bool written = write(channel[1], &own, sizeof own) == static_cast<ssize_t>(sizeof own);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  if (child > 0 &&
      read(channel[0], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) {
    report = CompileReport{};
  }
  close(channel[0]);
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec * 1e-6; };
    child_usage.peak_kib = usage.ru_maxrss;
    child_usage.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  return report;
}

void CompileResnet50(benchmark::State& state, int board_type, int multi_unit) {
  const std::vector<char> model =
      kova::benchmarks::ReadBytes(std::string(KOVA_BENCHMARK_NETWORKS) + "/resnet50.onnx");
  if (model.empty()) {
    state.SkipWithError("resnet50.onnx is missing");
    return;
  }
  long peak_kib = 0;
  double cpu_seconds = 0.0;
  std::uint32_t image_words = 0;
  for (auto _ : state) {
    ChildUsage usage;
    const CompileReport report = CompileInChild(model, board_type, multi_unit, usage);
    if (report.result != KOVA_COMPILER_RESULT_OK) {
      state.SkipWithError(report.result == -1 ? "the compiling process failed" : report.error);
      return;
    }
    state.SetIterationTime(report.seconds);
    peak_kib = std::max(peak_kib, usage.peak_kib);
    cpu_seconds += usage.cpu_seconds;
    image_words = report.image_words;
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  state.counters["model_MiB"] = static_cast<double>(model.size()) / kMiB;
  state.counters["image_MiB"] = 4.0 * image_words / kMiB;
  state.counters["cpu_s"] = benchmark::Counter(cpu_seconds, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(CompileResnet50, qb5590_single_unit, KOVA_TARGET_BOARD_TYPE_QB5590, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompileResnet50, qb5590_multi_unit, KOVA_TARGET_BOARD_TYPE_QB5590, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompileResnet50, qb3340, KOVA_TARGET_BOARD_TYPE_QB3340, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
