// The builds a hot loop may run, held to the kernel's own account of the
// processor in /proc/cpuinfo: the AVX2 and AVX-512 builds are offered after
// the baseline exactly where the processor has those sets, so no machine
// loses a fast build and none is handed one it cannot run.
#include "kova/runnable_builds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kova {
namespace {

// Whether the first processor's "flags" line lists `flag` (processors
// without such a line list none).
bool CpuInfoFlagsList(const std::string& flag) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) {
      if (word == flag) return true;
    }
    return false;
  }
  return false;
}

TEST(RunnableBuildsTest, OffersEachBuildAfterTheBaselineExactlyWhereTheProcessorHasItsSet) {
  std::vector<int> expected = {1};
  if (CpuInfoFlagsList("avx2")) expected.push_back(2);
  EXPECT_EQ(RunnableBuilds(1, 2), expected);
  if (CpuInfoFlagsList("avx512f")) expected.push_back(3);
  EXPECT_EQ(RunnableBuilds(1, 2, 3), expected);
}

}  // namespace
}  // namespace kova
