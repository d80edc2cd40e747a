// Weight layouts of the blocks with weights, against hand-computed layouts
// and numpy's batch-normalization fold.

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <string>

#include "block_nodes.h"

namespace kova::qb3340_test {
namespace {

using qb3340::S_DenseHeader;

// Word of row r, column f in a table of `per_row` filters.
float At(const std::vector<float>& weights, std::int32_t row, std::int32_t per_row,
         std::int32_t f) {
  // Row-major within a table: row 74 of an 8-filter table, filter 1, is word 74 x 8 + 1 = 593.
  return weights[static_cast<std::size_t>(row * per_row + f)];
}

// Counting non-zero words shows that nothing beyond the expected weights and biases was written
// into the padding.
std::size_t NonZero(const std::vector<float>& values) {
  return static_cast<std::size_t>(
      std::count_if(values.begin(), values.end(), [](float v) { return v != 0.0f; }));
}

// 2 filters, 3 x 3 kernel, 20 channels. Each group of 8 channels fills 72 rows and group_rows is
// 74, so the groups start at rows 0, 74 and 148.
TEST(Qb3340Weights, ConvolutionColumnsFollowTheChannelGroups) {
  // 3x3, 20 inputs in groups of 8: two whole groups and one of 4.
  std::vector<float> weights;
  onnx_node conv = ConvNode(5, 5, 20, 2, 3, 3, 1, weights);
  // Making every source weight non-zero lets the NonZero count below tell real weights from
  // padding.
  for (float& w : weights) w += 1.0f;  // no zero weight
  const float bias[2] = {-1.0f, -2.0f};
  conv.bias = bias;
  conv.bias_number = 2;
  const Compiled compiled = CompileNodes({conv});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const auto conv_fields = RecordOf<qb3340::S_ConvolutionHeader>(compiled, 0).conv;
  ASSERT_EQ(conv_fields.group_rows, 74);
  ASSERT_EQ(conv_fields.filters_per_row, 8);
  const std::vector<float> packed = WeightsOf(compiled, 0);
  // Each group's table is 74 x 8 = 592 words, rounded up to 640.
  EXPECT_EQ(packed.size(), 3u * 640);  // 3 groups of round64(74 x 8)
  for (std::int32_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    // Filter f's source weights are contiguous: 20 channels x 9 taps = 180 floats.
    const float* source = weights.data() + f * 180;
    for (std::int32_t v = 0; v < 72; ++v) EXPECT_EQ(At(packed, v, 8, f), source[v]);
    for (std::int32_t v = 0; v < 72; ++v) EXPECT_EQ(At(packed, 74 + v, 8, f), source[72 + v]);
    for (std::int32_t v = 0; v < 36; ++v) EXPECT_EQ(At(packed, 148 + v, 8, f), source[144 + v]);
    // The bias sits only after the last, partial group, at row 148 + 36 = 184.
    EXPECT_EQ(At(packed, 2 * 74 + 36, 8, f), bias[f]);
  }
  // Each filter contributes 180 weights and 1 bias, so 181 non-zero words.
  EXPECT_EQ(NonZero(packed), 2u * 181);
}

// A 3-wide kernel with 10 channels makes a group of 8 channels filling rows 0-23. A group of 2
// follows at rows 26-31, then the bias at row 32.
TEST(Qb3340Weights, ARectangularKernelPacksItsPartialGroupBeforeTheBias) {
  // 1x3 kernel (3 wide), 10 inputs: a group of 8 and one of 2.
  std::vector<float> weights;
  onnx_node conv = ConvNode(6, 4, 10, 1, 3, 1, 1, weights);
  conv.pad_left = 1;  // the engine pads such a kernel along its longer side
  conv.output_width = 6;
  for (float& w : weights) w += 1.0f;
  const float bias = 7.0f;
  conv.bias = &bias;
  conv.bias_number = 1;
  const Compiled compiled = CompileNodes({conv});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const std::vector<float> packed = WeightsOf(compiled, 0);
  for (std::int32_t v = 0; v < 24; ++v) EXPECT_EQ(At(packed, v, 8, 0), weights[v]);
  EXPECT_EQ(At(packed, 24, 8, 0), 0.0f);  // no bias after a whole group that is not last
  for (std::int32_t v = 0; v < 6; ++v) EXPECT_EQ(At(packed, 26 + v, 8, 0), weights[24 + v]);
  EXPECT_EQ(At(packed, 32, 8, 0), bias);
  // 30 weights plus 1 bias; every other word, row 24 included, is zero.
  EXPECT_EQ(NonZero(packed), 31u);
}

// A 1 x 1 kernel over 1 channel with 3 filters makes one table of 2 rows x 8 filters. That is 16
// words, rounded to 64, so the PReLU slopes start at word 64.
TEST(Qb3340Weights, ConvolutionSlopesFollowTheTables) {
  std::vector<float> weights;
  onnx_node conv = ConvNode(4, 4, 1, 3, 1, 1, 1, weights);
  const float slopes[3] = {0.1f, 0.2f, 0.3f};
  conv.activation = static_cast<std::int32_t>(activation_type::PRELU);
  conv.prelu_slope = slopes;
  conv.prelu_slope_number = 3;
  const Compiled compiled = CompileNodes({conv});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const std::vector<float> packed = WeightsOf(compiled, 0);
  ASSERT_EQ(packed.size(), 128u);  // one table of round64(2 x 8), 64 slope words
  EXPECT_EQ(std::vector<float>(packed.begin() + 64, packed.begin() + 67),
            std::vector<float>(slopes, slopes + 3));
}

// Weights count 1, 2, 3, … so that each one is non-zero and its value gives its source position.
onnx_node DenseNode(std::int32_t w, std::int32_t h, std::int32_t c, std::int32_t filters,
                    std::vector<float>& weights) {
  onnx_node dense = PlaneNode(DENSE, 0, {}, w, h, c);
  dense.output_width = dense.output_height = 1;
  dense.output_channels = filters;
  weights.resize(static_cast<std::size_t>(w * h * c * filters));
  std::iota(weights.begin(), weights.end(), 1.0f);
  dense.weights = weights.data();
  dense.weights_number = static_cast<std::int32_t>(weights.size());
  return dense;
}

// 3 inputs round to 4 words per row and 5 filters to 6 rows, giving a 24-word chunk aligned to 64.
// 64 bias words follow, so weights_size is 128.
TEST(Qb3340Weights, DenseRowsAreEvenAndTheBiasFollowsThem) {
  std::vector<float> weights;
  onnx_node dense = DenseNode(3, 1, 1, 5, weights);
  const float bias[5] = {-1, -2, -3, -4, -5};
  dense.bias = bias;
  dense.bias_number = 5;
  const Compiled compiled = CompileNodes({dense});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const S_DenseHeader record = RecordOf<S_DenseHeader>(compiled, 0);
  EXPECT_EQ(record.chunks.row_words, 4);
  EXPECT_EQ(record.chunks.filters_even, 6);
  EXPECT_EQ(record.chunks.chunk_filters, 6);
  EXPECT_EQ(record.chunks.full_chunks, 1);
  EXPECT_EQ(record.chunks.rest_filters, 0);
  EXPECT_EQ(record.chunks.bias_words, 64);
  EXPECT_EQ(record.chunks.chunk_words, 24);
  EXPECT_EQ(record.chunks.chunk_words_aligned, 64);
  EXPECT_EQ(record.has_bias, 1);
  EXPECT_EQ(record.func.weights_size, 128);  // 88 words
  const std::vector<float> packed = WeightsOf(compiled, 0);
  for (int j = 0; j < 5; ++j) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(packed[j * 4 + k], weights[j * 3 + k]);
    EXPECT_EQ(packed[j * 4 + 3], 0.0f);
    // The bias starts right after the 6 rows of 4, at word 24, not at the aligned end of the
    // chunk.
    EXPECT_EQ(packed[24 + j], bias[j]);
  }
  // 15 weights and 5 biases are non-zero; the even-padding words and the sixth row stay zero.
  EXPECT_EQ(NonZero(packed), 20u);
}

// The same six source values are packed filter-major when transpose_weights is 0 and read
// inputs-major when it is 1.
TEST(Qb3340Weights, DenseWeightsStoredInputsMajorAreTransposed) {
  for (const std::int32_t transpose : {0, 1}) {
    std::vector<float> weights;
    onnx_node dense = DenseNode(3, 1, 1, 2, weights);
    dense.transpose_weights = transpose;
    const Compiled compiled = CompileNodes({dense});
    ASSERT_TRUE(compiled.ok) << compiled.error;
    const std::vector<float> packed = WeightsOf(compiled, 0);
    // Filter-major 1 2 3 / 4 5 6; inputs-major 1 3 5 / 2 4 6.
    const std::vector<float> rows = transpose == 1 ? std::vector<float>{1, 3, 5, 0, 2, 4, 6, 0}
                                                   : std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(std::vector<float>(packed.begin(), packed.begin() + 8), rows) << transpose;
    EXPECT_EQ(RecordOf<S_DenseHeader>(compiled, 0).has_bias, 0);
    EXPECT_EQ(NonZero(packed), 6u);  // no bias written
  }
}

// A 3 x 2 input with output_width 2 gives 2 filters. The 6 source values are read inputs-major, so
// packed rows hold 1 3 5 and 2 4 6.
TEST(Qb3340Weights, MatMulRowsReadTheSourceInputsMajor) {
  onnx_node matmul = PlaneNode(MATMUL, 0, {}, 3, 2, 1);
  matmul.output_width = 2;  // filters
  const float weights[6] = {1, 2, 3, 4, 5, 6};
  matmul.weights = weights;
  matmul.weights_number = 6;
  // The engine computes nothing for a MatMul that a result could hold.
  EXPECT_EQ(CompileNodes({matmul}).error, "Wrong is_output in MatMul Block Number=0");
  // Passing false as the second argument lets the same MatMul compile, so its layout can be
  // checked.
  const Compiled compiled = CompileNodes({matmul}, false);
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const auto record = RecordOf<qb3340::S_MatMulHeader>(compiled, 0);
  EXPECT_EQ(record.n_filters, 2);
  EXPECT_EQ(record.chunks.row_words, 4);
  const std::vector<float> packed = WeightsOf(compiled, 0);
  EXPECT_EQ(std::vector<float>(packed.begin(), packed.begin() + 8),
            (std::vector<float>{1, 3, 5, 0, 2, 4, 6, 0}));
}

// Reads count whitespace-separated tokens. std::stof throws on a token that is not a number.
std::vector<float> ReadFloats(std::istream& in, std::size_t count) {
  std::vector<float> values(count);
  for (float& v : values) {
    std::string text;
    in >> text;
    v = std::stof(text);
  }
  return values;
}

// The reference file holds filters, channels and epsilon. Then come weights, bias, gamma, beta,
// mean and variance, then the expected folded weights and bias. Exact equality requires the
// compiler's float results to match it bit for bit.
TEST(Qb3340Weights, BatchNormalizationFoldsAsNumpyComputesIt) {
  std::ifstream in(std::string(KOVA_QB3340_FOLD_DIR) + "/fold_reference.txt");
  std::int32_t filters = 0, channels = 0;
  float epsilon = 0;
  ASSERT_TRUE(in >> filters >> channels >> epsilon);
  std::vector<float> weights = ReadFloats(in, static_cast<std::size_t>(filters * channels));
  const std::vector<float> bias = ReadFloats(in, filters), gamma = ReadFloats(in, filters),
                           beta = ReadFloats(in, filters), mean = ReadFloats(in, filters),
                           variance = ReadFloats(in, filters);
  const std::vector<float> folded = ReadFloats(in, static_cast<std::size_t>(filters * channels));
  const std::vector<float> folded_bias = ReadFloats(in, filters);
  // A failed read anywhere above leaves the stream failed, so this one check covers every value.
  ASSERT_TRUE(in);

  std::vector<float> unused;
  // ConvNode's own weights go into the unused vector; the file's weights replace them on the next
  // line.
  onnx_node conv = ConvNode(4, 4, channels, filters, 1, 1, 1, unused);
  conv.weights = weights.data();
  conv.bias = bias.data();
  conv.bias_number = filters;
  conv.bn_scale = gamma.data();
  conv.bn_bias = beta.data();
  conv.bn_mean = mean.data();
  conv.bn_variance = variance.data();
  conv.bn_number = filters;
  conv.bn_epsilon = epsilon;
  const Compiled compiled = CompileNodes({conv});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  // One group of 2 channels: rows 0 and 1, the bias in row 2.
  const std::vector<float> packed = WeightsOf(compiled, 0);
  for (std::int32_t f = 0; f < filters; ++f) {
    for (std::int32_t c = 0; c < channels; ++c) {
      EXPECT_EQ(At(packed, c, 8, f), folded[f * channels + c]) << f << " " << c;
    }
    EXPECT_EQ(At(packed, 2, 8, f), folded_bias[f]) << f;
  }
  // Variance 3 against 0 (epsilon 1): sqrt(4) against sqrt(1).
  EXPECT_EQ(At(packed, 0, 8, 1) * 2, At(packed, 0, 8, 0));
  EXPECT_EQ(At(packed, 1, 8, 1) * 2, At(packed, 1, 8, 0));
}

// With no bias given, batch normalization still sets has_bias and writes its folded bias. With 2
// inputs and 2 filters the rows take words 0-3, so the bias is at words 4 and 5.
TEST(Qb3340Weights, BatchNormalizationWithoutBiasWritesTheFoldedBias) {
  std::vector<float> weights;
  onnx_node dense = DenseNode(1, 1, 2, 2, weights);
  const float gamma[2] = {2, 2}, beta[2] = {1, 1}, mean[2] = {3, 3}, variance[2] = {3, 0};
  dense.bn_scale = gamma;
  dense.bn_bias = beta;
  dense.bn_mean = mean;
  dense.bn_variance = variance;
  dense.bn_number = 2;
  dense.bn_epsilon = 1.0f;
  const Compiled compiled = CompileNodes({dense});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  EXPECT_EQ(RecordOf<S_DenseHeader>(compiled, 0).has_bias, 1);
  const std::vector<float> packed = WeightsOf(compiled, 0);
  // (0 - 3) x 2 / 2 + 1 and (0 - 3) x 2 / 1 + 1.
  EXPECT_EQ(packed[4], -2.0f);
  EXPECT_EQ(packed[5], -5.0f);
}

// With 8 inputs, hidden 1488 gives 22 x 1488 + 8 = 32744 and is accepted. Hidden 1489 rounds to
// 1490 and gives 32780 + 8 = 32788, so it is refused.
TEST(Qb3340Weights, LstmStateRowsMustFitTheEngine) {
  // 22 x even(hidden) + even(input) may reach 32768.
  for (const auto& [hidden, accepted] : {std::pair{1488, true}, {1489, false}, {1490, false}}) {
    std::vector<float> w, r;
    const Compiled compiled = CompileNodes({LstmNode(0, {}, 1, 8, hidden, 0, w, r)});
    EXPECT_EQ(compiled.ok, accepted) << hidden;
    if (!accepted) {
      EXPECT_EQ(compiled.error, "Input size too long. Number=0");
    }
  }
}

// 3 inputs and hidden size 2. W takes words 0-255, R 256-511, B 512-575 and initial_h 576-639,
// followed by 2 words of initial_c.
TEST(Qb3340Weights, LstmRegionsFollowEachOther) {
  std::vector<float> w, r;
  onnx_node lstm = LstmNode(0, {}, 1, 3, 2, 0, w, r);
  std::iota(w.begin(), w.end(), 1.0f);    // 4 gates of two rows of 3
  std::iota(r.begin(), r.end(), 100.0f);  // 4 gates of two rows of 2
  std::vector<float> b(16, 0.5f), h0(2, 9.0f);
  lstm.lstm_b = b.data();
  lstm.lstm_b_number = 16;
  lstm.lstm_initial_h = h0.data();
  lstm.lstm_initial_h_number = 2;
  const Compiled compiled = CompileNodes({lstm});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const auto record = RecordOf<qb3340::S_LSTMHeader>(compiled, 0);
  EXPECT_EQ(record.directions_number, 1);
  // W: 4 blocks of round64(4 x 2); R: 4 of round64(2 x 2); B: 16 rows,
  // round64(16); initial_h round64(2); initial_c 1 x 1 x 2 zeros; no P.
  EXPECT_EQ(record.w_words, 256);
  EXPECT_EQ(record.r_words, 256);
  EXPECT_EQ(record.b_words, 64);
  EXPECT_EQ(record.initial_h_words, 64);
  EXPECT_EQ(record.initial_c_words, 2);
  EXPECT_EQ(record.p_words, 0);
  const std::vector<float> packed = WeightsOf(compiled, 0);
  // Rows of W lie even(3) = 4 words apart, rows of R 2.
  for (int gate = 0; gate < 4; ++gate) {
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(packed[gate * 64 + row * 4 + k], w[(gate * 2 + row) * 3 + k]);
      }
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(packed[256 + gate * 64 + row * 2 + k], r[(gate * 2 + row) * 2 + k]);
      }
    }
  }
  // B starts at 256 + 256 = 512, and its 16 values fill words 512 to 527.
  EXPECT_EQ(packed[512], 0.5f);
  EXPECT_EQ(packed[512 + 15], 0.5f);
  EXPECT_EQ(packed[576], 9.0f);
  EXPECT_EQ(packed[577], 9.0f);
  // 24 W values, 16 R values, 16 biases and 2 initial_h values are non-zero; initial_c is all
  // zeros.
  EXPECT_EQ(NonZero(packed), 24u + 16 + 16 + 2);
}

// Hidden size 2 needs a B of 8 x 2 = 16 values, so 15 are refused.
TEST(Qb3340Weights, AShortLstmBiasIsRefused) {
  std::vector<float> w, r;
  onnx_node lstm = LstmNode(0, {}, 1, 3, 2, 0, w, r);
  std::vector<float> b(15, 0.5f);
  lstm.lstm_b = b.data();
  lstm.lstm_b_number = 15;
  EXPECT_EQ(CompileNodes({lstm}).error, "Wrong size of B in LSTM block. Number=0");
}

// The engine applies no slopes after an Add: such an Add is refused rather
// than run without them.
TEST(Qb3340Weights, ScaleIsPaddedTo64WordsAndAnAddTakesNoSlopes) {
  // Three Scale factors are padded to 64 words with no bias. The Add that follows has no weights
  // at all.
  onnx_node scale = PlaneNode(SCALE, 0, {}, 2, 2, 3);
  const float values[3] = {1, 2, 3};
  scale.weights = values;
  scale.weights_number = 3;
  onnx_node add = PlaneNode(ADD, 1, {0, 0}, 2, 2, 3);
  const Compiled compiled = CompileNodes({scale, add});
  ASSERT_TRUE(compiled.ok) << compiled.error;
  const auto record = RecordOf<qb3340::S_ScaleHeader>(compiled, 0);
  EXPECT_EQ(record.func.weights_size, 64);
  EXPECT_EQ(record.has_bias, 0);
  EXPECT_EQ(record.scale_words, 64);
  EXPECT_EQ(record.bias_words_scale, 0);
  EXPECT_EQ(RecordOf<qb3340::S_AddHeader>(compiled, 1).func.weights_size, 0);
  // Giving the same Add PReLU slopes must make compilation fail with this exact error.
  add.activation = static_cast<std::int32_t>(activation_type::PRELU);
  add.prelu_slope = values;
  add.prelu_slope_number = 3;
  EXPECT_EQ(CompileNodes({scale, add}).error, "Wrong use_relu in Add Block Number=1");
}

}  // namespace
}  // namespace kova::qb3340_test
