// Seams between the clusters of a multi-unit model: the lines a window
// needs above and below this cluster's rows come from its neighbours' rows.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "kova/pooling_dispatcher.h"

namespace kova {
namespace {

constexpr std::uint32_t kWidth = 3, kChannels = 2, kMargin = 4;
constexpr float kEmpty = -1.0f;

// Four clusters holding rows of one tensor (each line filled with its row
// number in the whole tensor), with a kernel function reading it.
class FourClusters {
 public:
  explicit FourClusters(const std::uint32_t (&heights)[CLUSTERS]) {
    std::uint32_t first_row = 0;
    for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
      records_[k].reset(new std::uint8_t[sizeof(ddr::CPUInterproc) + 16]());
      auto* record = new (records_[k].get()) ddr::CPUInterproc{};
      record->model_header.functions = 2;
      // Left single-unit: the clusters' barrier would wait for all four
      // cluster programs, and the seams do not depend on it.
      record->model_header.is_memory_overlay = 1;
      record->model_header.func_header_table[0].item = &inputs_[k];
      (&record->model_header.func_header_table[0])[1].item = &kernels_[k];
      clusters_[k] = record;

      ddr::FuncHeader& input = inputs_[k];
      input.number = 0;
      input.aligned_channels = kChannels;
      input.side_width = input.substrate_width = kWidth;
      input.height = heights[k];
      buffers_[k].assign(std::size_t{kMargin + heights[k] + kMargin} * kWidth * kChannels, kEmpty);
      input.data = buffers_[k].data() + std::size_t{kMargin} * kWidth * kChannels;
      for (std::uint32_t r = 0; r < heights[k]; ++r) {
        for (std::uint32_t i = 0; i < kWidth * kChannels; ++i)
          input.data[r * kWidth * kChannels + i] = static_cast<float>(first_row + r);
      }
      first_rows_[k] = first_row;
      first_row += heights[k];
      kernels_[k].type = ddr::max_pooling;
      kernels_[k].input = 0;
    }
  }

  // Runs cluster k's kernel function, which has no rows of its own to
  // compute, with the given seam heights.
  void PrepareInput(std::uint32_t k, std::int32_t top, std::int32_t bottom) {
    kernels_[k].top_seam_height = top;
    kernels_[k].bottom_seam_height = bottom;
    ddr::VXUInterproc* const cores[VXU_IN_CLUSTER] = {};
    std::uint8_t* const banks[VXU_IN_CLUSTER][VXU_BANKS] = {};
    ddr::ModelHeader* const models[CLUSTERS] = {
        &clusters_[0]->model_header, &clusters_[1]->model_header, &clusters_[2]->model_header,
        &clusters_[3]->model_header};
    PoolingDispatcher dispatcher;
    dispatcher.Initialization(
        {k, cores, clusters_, models, clusters_[k]->model_header.is_multi_unit != 0}, banks);
    dispatcher.Process(kernels_[k]);
  }

  // The row number held by line `line` of cluster k's buffer, counted from
  // its data (negative above it); kEmpty where nothing was written.
  float Line(std::uint32_t k, std::int32_t line) const {
    const float* p = inputs_[k].data + static_cast<std::ptrdiff_t>(line) * kWidth * kChannels;
    for (std::uint32_t i = 1; i < kWidth * kChannels; ++i)
      EXPECT_EQ(p[i], p[0]) << "line " << line << " is mixed";
    return p[0];
  }
  float Row(std::uint32_t k, std::int32_t offset) const {
    return static_cast<float>(static_cast<std::int32_t>(first_rows_[k]) + offset);
  }

 private:
  std::unique_ptr<std::uint8_t[]> records_[CLUSTERS];
  ddr::CPUInterproc* clusters_[CLUSTERS] = {};
  ddr::FuncHeader inputs_[CLUSTERS] = {};
  ddr::ConvolutionHeader kernels_[CLUSTERS] = {};
  std::vector<float> buffers_[CLUSTERS];
  std::uint32_t first_rows_[CLUSTERS] = {};
};

TEST(SeamTest, LinesAboveAndBelowComeFromTheNeighbouringClusters) {
  FourClusters clusters({3, 3, 2, 2});
  clusters.PrepareInput(1, 1, 1);
  EXPECT_EQ(clusters.Line(1, -1), clusters.Row(1, -1));
  EXPECT_EQ(clusters.Line(1, 3), clusters.Row(1, 3));
  EXPECT_EQ(clusters.Line(1, -2), kEmpty);
  EXPECT_EQ(clusters.Line(1, 4), kEmpty);
}

// A seam taller than a neighbour's rows continues into the cluster beyond
// it, in both directions; past cluster 3 nothing is left to copy.
TEST(SeamTest, TallSeamsReachPastTheNearestNeighbour) {
  FourClusters clusters({2, 1, 1, 1});
  clusters.PrepareInput(2, 3, 3);
  for (std::int32_t line = -3; line < 0; ++line)
    EXPECT_EQ(clusters.Line(2, line), clusters.Row(2, line)) << line;
  EXPECT_EQ(clusters.Line(2, 1), clusters.Row(2, 1));
  EXPECT_EQ(clusters.Line(2, 2), kEmpty);
  EXPECT_EQ(clusters.Line(2, -4), kEmpty);
}

}  // namespace
}  // namespace kova
