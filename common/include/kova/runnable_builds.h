#pragma once

#include <vector>

// A hot loop comes in a baseline build, which every processor runs, and an
// AVX2 build (marked KOVA_AVX2_BUILD). This is the one place that decides
// which of them this processor may run.
namespace kova {

inline bool ProcessorHasAvx2() {
#if defined(__x86_64__)
  // Fills in the processor's features even when asked from a static
  // initialiser that runs before the runtime library's own does.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The builds this processor can run, the plainest first, so the last one is
// the best.
template <typename Build>
std::vector<Build> RunnableBuilds(const Build& baseline, const Build& avx2) {
  std::vector<Build> builds = {baseline};
  if (ProcessorHasAvx2()) builds.push_back(avx2);
  return builds;
}

}  // namespace kova
