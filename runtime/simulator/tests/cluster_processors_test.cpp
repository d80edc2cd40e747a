// Which processor each thread of a simulated board keeps to while the
// machine is quiet.
#include <gtest/gtest.h>

#include <set>

#include "cluster_processors.h"

namespace kova {
namespace {

constexpr std::uint32_t kThreads = 5;  // four vector cores and the cluster program

TEST(ClusterProcessorsTest, ClustersThatOutnumberTheProcessorsKeepEachToProcessorsOfItsOwn) {
  const ClusterProcessors eight(4, kThreads, {0, 1, 2, 3, 4, 5, 6, 7});
  for (std::uint32_t place = 0; place < 4; ++place) {
    for (std::uint32_t thread = 0; thread < kThreads; ++thread) {
      EXPECT_EQ(eight.ProcessorOf(place, thread), static_cast<int>(2 * place + thread % 2))
          << "cluster " << place << " thread " << thread;
    }
  }
  // Fewer processors than clusters: a cluster's threads share one, taken
  // from the list the process may use.
  const ClusterProcessors three(4, kThreads, {3, 5, 9});
  const int expected[4] = {3, 5, 9, 3};
  for (std::uint32_t place = 0; place < 4; ++place) {
    std::set<int> used;
    for (std::uint32_t thread = 0; thread < kThreads; ++thread)
      used.insert(three.ProcessorOf(place, thread));
    EXPECT_EQ(used, std::set<int>{expected[place]}) << "cluster " << place;
  }
}

TEST(ClusterProcessorsTest, ThreadsThatFitOrOneClustersAreLeftToTheSystem) {
  const ClusterProcessors fits(1, kThreads, {0, 1, 2, 3, 4, 5, 6, 7});
  const ClusterProcessors exactly(4, kThreads, std::vector<int>(20, 0));
  const ClusterProcessors unknown(4, kThreads, {});
  const ClusterProcessors one_cluster(1, kThreads, {0, 1, 2});
  for (std::uint32_t thread = 0; thread < kThreads; ++thread) {
    EXPECT_EQ(fits.ProcessorOf(0, thread), -1);
    EXPECT_EQ(exactly.ProcessorOf(3, thread), -1);
    EXPECT_EQ(unknown.ProcessorOf(0, thread), -1);
    EXPECT_EQ(one_cluster.ProcessorOf(0, thread), -1);
  }
}

}  // namespace
}  // namespace kova
