// How many vector cores of a cluster compute at once.
#include <gtest/gtest.h>

#include "cores_at_once.h"

namespace kova {
namespace {

// Four when the processors per cluster reach four; zero clusters also expect four.
TEST(CoresAtOnceTest, AllFourWhereTheBoardsThreadsFitTheProcessors) {
  EXPECT_EQ(CoresComputingAtOnce(1, 5), 4u);
  EXPECT_EQ(CoresComputingAtOnce(1, 8), 4u);
  EXPECT_EQ(CoresComputingAtOnce(4, 20), 4u);
  EXPECT_EQ(CoresComputingAtOnce(0, 1), 4u);
}

// The expected counts are processors divided by clusters, rounded down and held between 1 and 4:
// 19 processors on 4 clusters give 4, 6 give 1, and 2 still give 1.
TEST(CoresAtOnceTest, TheProcessorsSharedOutWhereTheThreadsOutnumberThem) {
  struct Case {
    std::uint32_t clusters;
    std::size_t processors;
    std::uint32_t cores;
  };
  for (const Case& c : {Case{4, 8, 2}, Case{4, 19, 4}, Case{4, 12, 3}, Case{4, 6, 1}, Case{4, 2, 1},
                        Case{4, 1, 1}, Case{1, 4, 4}, Case{1, 2, 2}, Case{2, 6, 3}}) {
    EXPECT_EQ(CoresComputingAtOnce(c.clusters, c.processors), c.cores)
        << c.clusters << " clusters on " << c.processors << " processors";
  }
}

}  // namespace
}  // namespace kova
