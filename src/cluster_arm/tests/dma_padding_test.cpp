#include <gtest/gtest.h>

#include <vector>

#include "dma.h"
#include "padding.h"

namespace kova {
namespace {

constexpr float kUntouched = -1.0f;

TEST(DmaTest, SetWritesExactlyCountCopies) {
  for (std::uint32_t count : {1u, 2u, 7u, 64u}) {
    std::vector<float> buffer(count + 2, kUntouched);
    dma::Set(buffer.data() + 1, 3.5f, count);
    EXPECT_EQ(buffer.front(), kUntouched);
    EXPECT_EQ(buffer.back(), kUntouched);
    for (std::uint32_t i = 1; i <= count; ++i) EXPECT_EQ(buffer[i], 3.5f) << count << ":" << i;
  }
}

TEST(DmaTest, CopiesRowsAndPlanesWithTheirSteps) {
  std::vector<float> source(24);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i);
  // Rows of 2 floats, 3 apart in the source and 4 apart in the destination.
  std::vector<float> rows(8, kUntouched);
  dma::Copy(source.data(), rows.data(), 2, 2, 3, 4);
  EXPECT_EQ(rows, (std::vector<float>{0, 1, kUntouched, kUntouched, 3, 4, kUntouched, kUntouched}));
  // Two planes of two rows: source planes 3 rows of 4 apart, destination compact.
  std::vector<float> planes(8, kUntouched);
  dma::Copy(source.data(), planes.data(), 2, 2, 2, 3, 4, 2, 2);
  EXPECT_EQ(planes, (std::vector<float>{0, 1, 4, 5, 12, 13, 16, 17}));
}

TEST(PaddingTest, FillsTopBottomLeftRightAndSkipsAFilledArea) {
  // A 2 x 2 tensor of one float per pixel inside a 4 x 4 buffer.
  std::vector<float> buffer(16, 7.0f);
  float* data = buffer.data() + 5;
  Padding padding{};
  padding.value = 0.0f;
  padding.step = 4;
  padding.top_area = {1, -5, 1, 4};
  padding.bottom_area = {1, 7, 1, 4};
  padding.left_area = {1, -1, 2, 1};
  padding.right_area = {1, 2, 2, 1};
  SetPadding(padding, data, false);
  EXPECT_EQ(buffer, (std::vector<float>{0, 0, 0, 0, 0, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0, 0}));

  // With the check, an area whose first float holds the value is left as is.
  buffer[1] = 5.0f;
  SetPaddingArea(padding.top_area, data, 0.0f, 4, true);
  EXPECT_EQ(buffer[1], 5.0f);
  buffer[0] = 9.0f;
  SetPaddingArea(padding.top_area, data, 0.0f, 4, true);
  EXPECT_EQ(buffer[1], 0.0f);
}

}  // namespace
}  // namespace kova
