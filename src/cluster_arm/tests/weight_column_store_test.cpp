// Where clusters keep their calls' weight columns: one place per call, in
// walking order, shared by calls over equal weights, and never more than
// the process's budget.
#include <gtest/gtest.h>

#include <vector>

#include "kova/weight_column_store.h"

namespace kova {
namespace {

ConvolutionTiling Tiling(std::uint32_t in_channels, std::uint32_t out_channels,
                         std::uint32_t kernel) {
  const std::uint32_t geometry[10] = {40,           in_channels, 30,     3, 30,
                                      out_channels, kernel,      kernel, 1, 1};
  return ConvolutionTiling::From(geometry);
}

std::vector<float> Weights(const ConvolutionTiling& t, float value) {
  return std::vector<float>(std::size_t{t.kernel_height} * t.cl_F * t.kernel_width * t.cl_K, value);
}

TEST(WeightColumnStoreTest, StepsLieInWalkingOrderEachAsLargeAsItsRowsOfLanes) {
  const ConvolutionTiling t = Tiling(100, 300, 3);  // 2 K tiles of 50, 2 F tiles of 150
  const std::vector<std::size_t> offsets = CallColumns::StepOffsets(t);
  ASSERT_EQ(offsets.size(), 2u * 2u * 3u + 1u);
  const std::size_t step = 3 * 50 * WeightColumns::Lanes(150);
  for (std::size_t s = 0; s < offsets.size(); ++s) EXPECT_EQ(offsets[s], s * step);
  const auto columns = CallColumns::Create(t);
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->StepOf(1, 0, 2), 2u * 3u + 2u);
  EXPECT_EQ(columns->StepOf(1, 1, 0), 3u * 3u);
}

TEST(WeightColumnStoreTest, AStepIsFilledByTheFirstClaimAndReadOnceReady) {
  const auto columns = CallColumns::Create(Tiling(8, 16, 3));
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->Claim(1), CallColumns::Use::fill);
  EXPECT_EQ(columns->Claim(1),
            CallColumns::Use::bank_only);  // another cluster, while it is being filled
  EXPECT_EQ(columns->Claim(2), CallColumns::Use::fill);
  columns->MarkReady(1);
  EXPECT_EQ(columns->Claim(1), CallColumns::Use::read);
}

TEST(WeightColumnStoreTest, CallsOverEqualWeightsShareColumnsUntilTheirMakerForgetsThem) {
  const ConvolutionTiling t = Tiling(8, 16, 3);
  const std::vector<float> unit0 = Weights(t, 0.5f), unit1 = Weights(t, 0.5f),
                           other = Weights(t, 0.25f);
  WeightColumnStore maker, sharer, stranger;
  CallColumns* columns = maker.Find(unit0.data(), t);
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(maker.Find(unit0.data(), t), columns);
  EXPECT_EQ(sharer.Find(unit1.data(), t), columns);
  EXPECT_NE(stranger.Find(other.data(), t), columns);
  EXPECT_NE(stranger.Find(unit1.data(), Tiling(8, 24, 3)), columns);
  // Once the maker forgets its calls (its model's memory may change next),
  // a new call no longer matches them; the sharer keeps its own.
  maker.Clear();
  WeightColumnStore later;
  EXPECT_NE(later.Find(unit0.data(), t), columns);
  EXPECT_EQ(sharer.Find(unit1.data(), t), columns);
  columns->Claim(0);  // still alive
}

TEST(WeightColumnStoreTest, ACallBeyondTheBudgetIsNotKeptAndTakesNoneOfIt) {
  WeightColumnStore store;
  const float weights[1] = {};
  // 13 x 13 x 4096 x 4096 floats: far past the budget, refused before
  // anything is compared or allocated.
  EXPECT_EQ(store.Find(weights, Tiling(4096, 4096, 13)), nullptr);
  const std::vector<float> small = Weights(Tiling(8, 8, 1), 1.0f);
  EXPECT_NE(store.Find(small.data(), Tiling(8, 8, 1)), nullptr);
}

}  // namespace
}  // namespace kova
