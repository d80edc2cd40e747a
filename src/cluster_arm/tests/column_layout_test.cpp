// Every build of the weight-column layout this processor can run, against
// a plain loop: row i holds value i of each filter, zeros past the last
// filter, and nothing outside the rows' eight floats changes. Sources start
// off a float's boundary, as a model may place weights.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "column_layout.h"

namespace kova {
namespace {

constexpr float kUnwrittenColumn = -1.0f;

TEST(ColumnLayoutTest, EveryBuildTurnsFiltersIntoZeroPaddedColumns) {
  constexpr std::size_t kFilterStep = 37;
  constexpr std::size_t kRowStep = 24;
  std::vector<float> values(8 * kFilterStep);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1.0f + static_cast<float>(i);
  // One byte in, so no filter starts on a float's boundary.
  std::vector<unsigned char> bytes(values.size() * sizeof(float) + 1);
  std::memcpy(bytes.data() + 1, values.data(), values.size() * sizeof(float));
  const auto* filters = reinterpret_cast<const float*>(bytes.data() + 1);

  for (const ColumnLayout& layout : RunnableColumnLayouts()) {
    // Whole blocks of eight rows, a remainder, and rows shorter than a block.
    for (std::uint32_t rows : {0u, 1u, 7u, 8u, 9u, 16u, 21u, 37u}) {
      for (std::uint32_t count = 1; count <= WeightColumns::kLanes; ++count) {
        SCOPED_TRACE(::testing::Message()
                     << layout.instruction_set << " rows " << rows << " filters " << count);
        std::vector<float> columns(std::size_t{rows} * kRowStep + 2, kUnwrittenColumn);
        layout.lay_out(filters, kFilterStep, count, rows, columns.data() + 1, kRowStep);
        std::vector<float> expected(columns.size(), kUnwrittenColumn);
        for (std::uint32_t i = 0; i < rows; ++i) {
          for (std::uint32_t c = 0; c < WeightColumns::kLanes; ++c) {
            expected[1 + i * kRowStep + c] = c < count ? values[c * kFilterStep + i] : 0.0f;
          }
        }
        ASSERT_EQ(columns, expected);
      }
    }
  }
}

}  // namespace
}  // namespace kova
