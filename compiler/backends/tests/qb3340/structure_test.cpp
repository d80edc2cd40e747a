// The Config Block's layout against hand-computed examples, through the
// compiler object.

#include <gtest/gtest.h>

#include "block_nodes.h"
#include "config_block_walker.h"

namespace kova::qb3340_test {
namespace {

// A 5 x 3 output with 2 channels gives 82 words: a 40-word header, then one record whose
// header_size word (40 + 35) says 42.
TEST(Qb3340Structure, OneAbsBlockIsTheHeaderAndOneRecord) {
  const Compiled compiled = CompileNodes({PlaneNode(ABS, 0, {}, 5, 3, 2)});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  // 40 header words plus the 42-word record make exactly 82, so no weights follow the record.
  ASSERT_EQ(compiled.words.size(), 82u);
  const std::vector<std::uint32_t> header(compiled.words.begin(), compiled.words.begin() + 8);
  // The 82 in the third word equals the total size asserted just above. The 5, 3 and 2 repeat the
  // node's output sides and channels.
  EXPECT_EQ(header, (std::vector<std::uint32_t>{3, 2, 82, 5, 3, 2, 1, 40}));
  EXPECT_EQ(compiled.words[14], 1u);  // n_results
  EXPECT_EQ(compiled.words[15], 5u);
  EXPECT_EQ(compiled.words[16], 3u);
  EXPECT_EQ(compiled.words[17], 2u);
  EXPECT_EQ(compiled.words[18], 1u);
  // Two planes of round64(6 x 3) + 64 floats.
  EXPECT_EQ(compiled.words[35], 256u);
  EXPECT_EQ(compiled.words[40], 18u);       // func_type
  EXPECT_EQ(compiled.words[40 + 35], 42u);  // header_size
  EXPECT_EQ(compiled.words[40 + 36], 0u);   // weights_size
  // The 42-word record ends at word 41, which covers bytes 164-167 and must stay zero.
  EXPECT_EQ(compiled.words[40 + 41], 0u);   // bytes 164-167 of the record
  EXPECT_TRUE(WalkConfigBlock(compiled.words).faults.empty());
}

// Records of 172 bytes, which is 43 words, are given 44 words with word 43 left zero. The two
// 42-word records before them put the third at 40 + 42 + 42 = 124.
TEST(Qb3340Structure, RecordsOf172BytesTakeFortyFourWords) {
  for (const layer_type type : {ADD, MUL, GLOBALAVERAGEPOOL}) {
    SCOPED_TRACE(type);
    onnx_node last = PlaneNode(type, 2, {0, 1}, 4, 4, 3);
    // GlobalAveragePool takes one input and gives a 1 x 1 output, so it reads only block 1 instead
    // of the pair that Add and Mul read.
    if (type == GLOBALAVERAGEPOOL) {
      last = PlaneNode(type, 2, {1}, 4, 4, 3);
      last.output_width = last.output_height = 1;
    }
    const Compiled compiled =
        CompileNodes({PlaneNode(ABS, 0, {}, 4, 4, 3), PlaneNode(SIGMOID, 1, {0}, 4, 4, 3), last});
    ASSERT_TRUE(compiled.ok) << compiled.error;
    const std::size_t start = BlockStart(compiled, 2);
    EXPECT_EQ(compiled.words[start + 35], 44u);
    EXPECT_EQ(compiled.words[start + 43], 0u);
    EXPECT_EQ(compiled.words.size(), 40u + 42 + 42 + 44);
    EXPECT_TRUE(WalkConfigBlock(compiled.words).faults.empty());
  }
}

// A Scale with 5 channels stores 5 factors and pads them with zeros to 64 words, after a 44-word
// record.
TEST(Qb3340Structure, FiveWeightsArePaddedToSixtyFourZeroWords) {
  onnx_node scale = PlaneNode(SCALE, 0, {}, 2, 2, 5);
  const float factors[5] = {1, 2, 3, 4, 5};
  scale.weights = factors;
  scale.weights_number = 5;
  const Compiled compiled = CompileNodes({scale});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  EXPECT_EQ(compiled.words[40 + 36], 64u);
  ASSERT_EQ(compiled.words.size(), 40u + 44 + 64);
  const std::vector<float> weights = WeightsOf(compiled, 0);
  EXPECT_EQ(std::vector<float>(weights.begin(), weights.begin() + 5),
            std::vector<float>(factors, factors + 5));
  EXPECT_EQ(std::vector<float>(weights.begin() + 5, weights.end()), std::vector<float>(59, 0.0f));
}

// The vector node's 70 channels give result_size[0] = 128, which is 70 rounded up to a multiple of
// 64.
TEST(Qb3340Structure, OutputEntriesFollowTheOutputNodes) {
  // A vector result of a node other than the last is as long as its
  // channels (only the last node carries label_dim).
  onnx_node vector = PlaneNode(GLOBALAVERAGEPOOL, 1, {0}, 4, 4, 70);
  vector.output_width = vector.output_height = 1;
  vector.is_output = 1;
  std::vector<float> w, r;
  const onnx_node lstm = LstmNode(2, {0}, 2, 70, 3, 2, w, r);
  const Compiled compiled = CompileNodes({PlaneNode(ABS, 0, {}, 4, 4, 70), vector, lstm});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const qb3340::S_NNHeader& header = compiled.header;
  EXPECT_EQ(header.n_results, 4);
  EXPECT_EQ(header.result_size[0], 128);
  const std::int32_t state_plane = 64 + 64;  // round64(4 x 1) + 64
  // The three LSTM entries share their first three dims. Only the first has a fourth dim of 2 and
  // the doubled size 128 x 2 x 2 = 512; the other two take 256.
  const std::int32_t expected[3][5] = {{3, 1, 2, 2, state_plane * 2 * 2},
                                       {3, 1, 2, 0, state_plane * 2},
                                       {3, 1, 2, 0, state_plane * 2}};
  for (int e = 0; e < 3; ++e) {
    // Entry 0 belongs to the vector node, so the LSTM's entries start at index 1.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(header.result_dims[1 + e][k], expected[e][k]) << e;
    EXPECT_EQ(header.result_size[1 + e], expected[e][4]) << e;
  }
  // An LSTM last node: its output fields, label_dim and boxes 0.
  EXPECT_EQ(header.out_width, 3);
  EXPECT_EQ(header.out_height, 1);
  EXPECT_EQ(header.out_filters, 2);
  EXPECT_EQ(header.label_dim, 0);
  EXPECT_TRUE(WalkConfigBlock(compiled.words).faults.empty());
}

}  // namespace
}  // namespace kova::qb3340_test
