// Where a cluster keeps its calls' weight columns: one place per call, in
// walking order, and never more than the process's budget.
#include <gtest/gtest.h>

#include "kova/weight_column_store.h"

namespace kova {
namespace {

ConvolutionTiling Tiling(std::uint32_t in_channels, std::uint32_t out_channels, std::uint32_t kernel) {
  const std::uint32_t geometry[10] = {40, in_channels, 30, 3, 30, out_channels, kernel, kernel, 1, 1};
  return ConvolutionTiling::From(geometry);
}

TEST(WeightColumnStoreTest, StepsLieInWalkingOrderEachAsLargeAsItsRowsOfLanes) {
  const ConvolutionTiling t = Tiling(100, 300, 3);  // 2 K tiles of 50, 2 F tiles of 150
  const std::vector<std::size_t> offsets = CallColumns::StepOffsets(t);
  ASSERT_EQ(offsets.size(), 2u * 2u * 3u + 1u);
  const std::size_t step = 3 * 50 * WeightColumns::Lanes(150);
  for (std::size_t s = 0; s < offsets.size(); ++s) EXPECT_EQ(offsets[s], s * step);
  const CallColumns columns(t);
  EXPECT_EQ(columns.StepOf(1, 0, 2), 2u * 3u + 2u);
  EXPECT_EQ(columns.StepOf(1, 1, 0), 3u * 3u);
}

TEST(WeightColumnStoreTest, OneCallKeepsOnePlaceAndACallBeyondTheBudgetIsNotKept) {
  WeightColumnStore store;
  const float weights[2] = {};
  CallColumns* first = store.Find(&weights[0], Tiling(8, 16, 3));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(store.Find(&weights[0], Tiling(8, 16, 3)), first);
  EXPECT_NE(store.Find(&weights[1], Tiling(8, 16, 3)), first);
  EXPECT_NE(store.Find(&weights[0], Tiling(8, 24, 3)), first);
  // 13 x 13 x 4096 x 4096 floats: far past the budget, refused without
  // taking any of it.
  EXPECT_EQ(store.Find(&weights[0], Tiling(4096, 4096, 13)), nullptr);
  EXPECT_NE(store.Find(&weights[1], Tiling(8, 8, 1)), nullptr);
}

}  // namespace
}  // namespace kova
