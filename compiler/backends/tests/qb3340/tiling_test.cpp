// Channel groups and output tiles of convolutions against hand-computed
// values.

#include <gtest/gtest.h>

#include "block_nodes.h"
#include "kova/qb3340/convolution_tiling.h"
#include "qb3340/channel_groups.h"

namespace kova::qb3340_test {
namespace {

using qb3340::ConvolutionFields;

struct TilingCase {
  const char* name;
  std::int32_t w, h, in_channels, filters, kw, kh, stride;
  std::int32_t group_channels, channel_groups, rest_channels, group_rows, filters_per_row,
      group_words;
};

const TilingCase kCases[] = {
    {"1x1, 256 inputs: groups of 16", 8, 8, 256, 8, 1, 1, 1, 16, 16, 0, 18, 8, 144},
    {"1x1, 512 inputs: groups of 32", 8, 8, 512, 8, 1, 1, 1, 32, 16, 0, 34, 8, 272},
    {"3x3, 20 inputs, 64 filters", 10, 10, 20, 64, 3, 3, 1, 8, 2, 4, 74, 64, 4736},
    {"3x3, 3 inputs: one group", 10, 10, 3, 8, 3, 3, 1, 3, 1, 0, 28, 8, 224},
    {"5x5, 9 inputs: groups of 4", 10, 10, 9, 8, 5, 5, 1, 4, 2, 1, 102, 8, 816},
    {"7x7: groups of 1", 10, 10, 2, 8, 7, 7, 1, 1, 2, 0, 50, 8, 400},
    {"1 filter", 10, 10, 3, 1, 3, 3, 1, 3, 1, 0, 28, 8, 224},
    {"9 filters", 10, 10, 3, 9, 3, 3, 1, 3, 1, 0, 28, 16, 448},
    // 64 rows x 1024 filters is exactly the 65536-word table.
    {"table of 65536 words", 6, 6, 7, 1024, 3, 3, 1, 7, 1, 0, 64, 1024, 65536},
    // 1025 filters (66048 words) halve the group size to 4.
    {"table of 66048 words", 6, 6, 7, 1025, 3, 3, 1, 4, 1, 3, 38, 1032, 39216},
    {"1x3 kernel: groups of 8", 10, 10, 10, 8, 3, 1, 1, 8, 1, 2, 26, 8, 208},
};

TEST(Qb3340Tiling, ChannelGroupsAndFilterTables) {
  for (const TilingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> weights;
    onnx_node node = ConvNode(c.w, c.h, c.in_channels, c.filters, c.kw, c.kh, c.stride, weights);
    // The engine runs a kernel of differing sides padded along its longer one.
    if (c.kw > c.kh) {
      node.pad_left = (c.kw - 1) / 2;
      node.output_width = c.w;
    }
    const Compiled compiled = CompileNodes({node});
    ASSERT_TRUE(compiled.ok) << compiled.error;
    const ConvolutionFields conv = RecordOf<qb3340::S_ConvolutionHeader>(compiled, 0).conv;
    EXPECT_EQ(conv.group_channels, c.group_channels);
    EXPECT_EQ(conv.channel_groups, c.channel_groups);
    EXPECT_EQ(conv.rest_channels, c.rest_channels);
    EXPECT_EQ(conv.group_rows, c.group_rows);
    EXPECT_EQ(conv.filters_per_row, c.filters_per_row);
    EXPECT_EQ(conv.filters_aligned, c.filters_per_row);
    EXPECT_EQ(conv.group_words, c.group_words);
    EXPECT_EQ(conv.group_words_aligned, (c.group_words + 63) / 64 * 64);
    EXPECT_EQ(conv.kernel_area, c.kw * c.kh);
    EXPECT_EQ(conv.kernel_size, c.kw == c.kh ? c.kw : 0);
  }
}

TEST(Qb3340Tiling, ASmallPlaneIsOneTile) {
  std::vector<float> weights;
  const Compiled compiled = CompileNodes({ConvNode(7, 6, 2, 8, 3, 3, 1, weights)});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const ConvolutionFields conv = RecordOf<qb3340::S_ConvolutionHeader>(compiled, 0).conv;
  // Output 5 x 4, rows of 6 words.
  EXPECT_EQ(conv.even_out_width, 6);
  EXPECT_EQ(conv.tile_rows, 4);
  EXPECT_EQ(conv.tile_pixels, 24);
  EXPECT_EQ(conv.full_tiles, 1);
  EXPECT_EQ(conv.rest_pixels, 0);
  EXPECT_EQ(conv.rest_rows, 0);
  EXPECT_EQ(conv.output_tile_words, 24);
  EXPECT_EQ(conv.output_tile_words_aligned, 64);
  EXPECT_EQ(conv.output_plane_words, 128);
  EXPECT_EQ(conv.even_width, 8);
  EXPECT_EQ(conv.input_plane_words, 128);  // round64(8 x 6) + 64
  // Without padding a tile reads the kernel's two extra rows.
  EXPECT_EQ(conv.input_tile_rows, 6);
  EXPECT_EQ(conv.input_tile_words, 64);
  EXPECT_EQ(conv.input_rest_rows, 2);  // k - s when nothing is left
  EXPECT_EQ(conv.input_tile_step, 32);
  EXPECT_EQ(conv.input_tile_advance, 4);
}

TEST(Qb3340Tiling, ALargePlaneIsCutIntoRowTiles) {
  ConvolutionFields conv{};
  conv.width = conv.out_width = 100;
  conv.height = conv.out_height = 100;
  conv.kernel_size = conv.kernel_width = conv.kernel_height = 3;
  conv.n_filters = 64;
  conv.n_in_channels = 16;
  conv.stride = 1;
  conv.pad = conv.pad_w = conv.pad_h = 1;
  ASSERT_TRUE(qb3340::SearchChannelGroups(conv));
  // 74 rows x 64 filters: min(32768 / 74, 32704 / 64, 10000) = 442 words,
  // 4 rows of 100.
  EXPECT_EQ(conv.tile_rows, 4);
  EXPECT_EQ(conv.tile_pixels, 400);
  EXPECT_EQ(conv.full_tiles, 25);
  EXPECT_EQ(conv.rest_pixels, 0);
  // With padding the input rows are not rounded up.
  EXPECT_EQ(conv.input_tile_rows, 4);
  EXPECT_EQ(conv.input_tile_words, 400);
  EXPECT_EQ(conv.input_rest_rows, 0);         // 1 - s when nothing is left
  EXPECT_EQ(conv.output_plane_words, 10112);  // round64(10000) + 64
}

// A kernel whose sides differ counts its larger side in the input span
// (here 5): 655 rows would span 32706 words, 32768 once rounded up.
TEST(Qb3340Tiling, TheSpanOfAWideKernelCountsItsLargerSide) {
  ConvolutionFields conv{};
  conv.width = 10;
  conv.height = 50000;
  conv.out_width = 2;
  conv.out_height = 1000;
  conv.kernel_width = 5;
  conv.kernel_height = 1;
  conv.n_filters = 8;
  conv.n_in_channels = 1;
  conv.stride = conv.stride_w = conv.stride_h = 25;
  ASSERT_TRUE(qb3340::SearchChannelGroups(conv));
  EXPECT_EQ(conv.tile_rows, 654);
}

TEST(Qb3340Tiling, AGroupSizeOfZeroNeverTiles) {
  ConvolutionFields conv{};
  conv.kernel_size = conv.kernel_width = conv.kernel_height = 1;
  conv.n_filters = conv.n_in_channels = conv.stride = 1;
  conv.width = conv.height = conv.out_width = conv.out_height = 4;
  EXPECT_FALSE(qb3340::TileConvolution(conv, 0));
  EXPECT_TRUE(qb3340::TileConvolution(conv, 1));
}

}  // namespace
}  // namespace kova::qb3340_test
