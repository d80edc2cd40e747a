#pragma once

#include <vector>

// A hot loop comes in a baseline build, which every processor runs, an
// AVX2 build (marked KOVA_AVX2_BUILD), and for the hottest an AVX-512 build
// (KOVA_AVX512_BUILD). This is the one place that decides which of them this
// processor may run.
namespace kova {

// The vector instruction sets of this processor that builds are made for.
struct VectorSets {
  bool avx2 = false;
  bool avx512f = false;
};

inline VectorSets ProcessorVectorSets() {
#if defined(__x86_64__)
  // Fills in the processor's features even when asked from a static
  // initialiser that runs before the runtime library's own does.
  __builtin_cpu_init();
  return {__builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("avx512f") != 0};
#else
  return {};
#endif
}

// The builds this processor can run, the plainest first, so the last one is
// the best.
template <typename Build>
std::vector<Build> RunnableBuilds(const Build& baseline, const Build& avx2) {
  std::vector<Build> builds = {baseline};
  if (ProcessorVectorSets().avx2) builds.push_back(avx2);
  return builds;
}

// The same with an AVX-512 build after them.
template <typename Build>
std::vector<Build> RunnableBuilds(const Build& baseline, const Build& avx2, const Build& avx512) {
  std::vector<Build> builds = RunnableBuilds(baseline, avx2);
  if (ProcessorVectorSets().avx512f) builds.push_back(avx512);
  return builds;
}

}  // namespace kova
