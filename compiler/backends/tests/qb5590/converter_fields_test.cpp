// Fields and constant blocks the converters write, read back from images.

#include <gtest/gtest.h>

#include "image_walker.h"
#include "model_records.h"

namespace kova::qb5590_test {
namespace {

struct Compiled {
  CompileResult result;
  WalkedImage image;
  // Byte in the file of a field of function i in unit u.
  std::size_t Field(std::size_t unit, std::size_t i, std::size_t field) const {
    const WalkedUnit& own = image.units.at(unit);
    return own.file_start + own.headers.at(i).offset - 4160 + field;
  }
  std::uint32_t U32(std::size_t unit, std::size_t i, std::size_t field) const {
    return ReadU32(result.words, Field(unit, i, field));
  }
  std::uint64_t U64(std::size_t unit, std::size_t i, std::size_t field) const {
    return ReadU64(result.words, Field(unit, i, field));
  }
  // A float of the constant data at an offset of the unit area.
  float Constant(std::uint64_t area_offset, std::size_t index) const {
    return ReadFloat(result.words, area_offset - 4160 + 4 * index);
  }
};

Compiled CompileChecked(const network_info& info, const std::vector<onnx_node>& nodes,
                        bool multi_unit) {
  Compiled compiled{Compile(info, nodes, multi_unit), {}};
  EXPECT_EQ(compiled.result.code, 0) << compiled.result.message;
  if (compiled.result.code == 0) {
    compiled.image = WalkImage(compiled.result.words);
    EXPECT_TRUE(compiled.image.faults.empty()) << compiled.image.faults.front();
  }
  return compiled;
}

// Per unit: output channels computed and the rows of its weight block.
struct DenseCase {
  int outputs;
  bool multi_unit;
  std::uint32_t channels[4];
  std::uint32_t total;
};

TEST(Qb5590Dense, ChannelsAreSplitBetweenUnits) {
  const DenseCase cases[] = {{10, false, {10, 0, 0, 0}, 10}, {3, false, {3, 0, 0, 0}, 8},
                             {20, false, {20, 0, 0, 0}, 20}, {33, false, {33, 0, 0, 0}, 34},
                             {37, false, {37, 0, 0, 0}, 38}, {10, true, {8, 2, 0, 0}, 16},
                             {20, true, {8, 8, 4, 0}, 24},   {33, true, {10, 8, 8, 7}, 34},
                             {37, true, {10, 10, 8, 9}, 38}, {5, true, {5, 0, 0, 0}, 8}};
  for (const DenseCase& c : cases) {
    Constants k;
    onnx_node dense = Dense(ModelInput(0), 1, 1, 3, c.outputs);
    dense.weights = k.Make(static_cast<std::size_t>(dense.weights_number));
    dense.bias = k.Make(static_cast<std::size_t>(c.outputs));
    dense.bias_number = c.outputs;
    const Compiled compiled = CompileChecked(Inputs({{3, 1, 1}}), {dense}, c.multi_unit);
    if (compiled.result.code != 0) continue;
    const std::string name = std::to_string(c.outputs) + (c.multi_unit ? " multi" : " single");
    for (std::size_t unit = 0; unit < compiled.image.units.size(); ++unit) {
      EXPECT_EQ(compiled.U32(unit, 1, 88), c.channels[unit]) << name << " unit " << unit;
      EXPECT_EQ(compiled.U32(unit, 1, 92), c.channels[unit] + c.channels[unit] % 2) << name;
    }
    // Weights are 4 rows (three channels and the pad) of `total` floats,
    // then the biases.
    const std::uint64_t weights = compiled.U64(0, 1, 104);
    const std::uint64_t biases = compiled.U64(0, 1, 112);
    EXPECT_EQ(biases - weights, 4u * 4 * c.total) << name;
    EXPECT_EQ(compiled.result.words.size() * 4,
              compiled.image.units[0].total_length +
                  (c.multi_unit ? 3 * compiled.image.units[0].header_length : 0));
    EXPECT_EQ(compiled.Constant(biases, c.total - 1),
              static_cast<std::uint32_t>(c.outputs) == c.total ? dense.bias[c.total - 1] : 0.0f)
        << name;
  }
}

TEST(Qb5590Dense, RowsFollowTheClusterInputLayout) {
  // A 2 x 1 input of 3 channels into 3 outputs, weights [outputs][features]
  // with features channel-major (k * H * W + y * W + x).
  Constants k;
  onnx_node dense = Dense(ModelInput(0), 2, 1, 3, 3);
  dense.weights = k.Make(18);
  const Compiled compiled = CompileChecked(Inputs({{3, 1, 2}}), {dense}, false);
  const std::uint64_t weights = compiled.U64(0, 1, 104);
  // Rows: pixel x, stored channel 0..3 (3 is the pad); 8 floats each.
  for (int x = 0; x < 2; ++x) {
    for (int channel = 0; channel < 4; ++channel) {
      for (int o = 0; o < 8; ++o) {
        const float expected = channel < 3 && o < 3 ? dense.weights[o * 6 + channel * 2 + x] : 0.0f;
        EXPECT_EQ(compiled.Constant(weights, (x * 4 + channel) * 8 + o), expected);
      }
    }
  }
}

TEST(Qb5590Transpose, ReaderPermutationBecomesHeaderAxes) {
  // Reader axes: 0 channels, 1 height, 2 width. Header: output height,
  // width, channels taking input axes 0 height, 1 width, 2 channels.
  struct {
    std::int32_t perm[3];
    std::uint32_t header[3];
    std::uint32_t height, width, channels;
  } cases[] = {
      {{0, 2, 1}, {1, 0, 2}, 5, 4, 3},  // swaps height and width
      {{1, 2, 0}, {1, 2, 0}, 5, 3, 4},  // channels last
      {{2, 0, 1}, {2, 0, 1}, 3, 4, 5},  // channels first
      {{0, 1, 2}, {0, 1, 2}, 4, 5, 3},
  };
  for (const auto& c : cases) {
    onnx_node transpose = Node(TRANSPOSE, {ModelInput(0)});
    transpose.transpose_perm_number = 3;
    for (int i = 0; i < 3; ++i) transpose.transpose_perm[i] = c.perm[i];
    const Compiled compiled = CompileChecked(Inputs({{3, 4, 5}}), {transpose}, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(compiled.U32(0, 1, 88 + 4 * i), c.header[i]);
    EXPECT_EQ(compiled.U32(0, 1, 36), c.height);
    EXPECT_EQ(compiled.U32(0, 1, 44), c.width);
    EXPECT_EQ(compiled.U32(0, 1, 12), c.channels);
  }
}

TEST(Qb5590Slice, StartOfMinusOneTakesTheLastRow) {
  onnx_node slice = Node(SLICE, {ModelInput(0)});
  slice.slice_on_height = 1;
  slice.slice_start_h = -1;
  slice.slice_step_h = 1;
  slice.slice_out_height = 1;
  slice.slice_on_width = 1;
  slice.slice_start_w = 1;
  slice.slice_step_w = 2;
  slice.slice_out_width = 3;
  const Compiled compiled = CompileChecked(Inputs({{3, 5, 7}}), {slice}, false);
  EXPECT_EQ(compiled.U32(0, 1, 88), 1u);   // x
  EXPECT_EQ(compiled.U32(0, 1, 92), 4u);   // y
  EXPECT_EQ(compiled.U32(0, 1, 96), 2u);   // src_step_x
  EXPECT_EQ(compiled.U32(0, 1, 100), 1u);  // src_step_y
  EXPECT_EQ(compiled.U32(0, 1, 36), 1u);
  EXPECT_EQ(compiled.U32(0, 1, 44), 3u);
}

TEST(Qb5590Binary, OneRowConstantRepeatsInEveryRow) {
  // C = 3, W = 2, H = 3: a constant of C x W values, [c][x].
  Constants k;
  onnx_node mul = Node(MUL, {ModelInput(0)});
  mul.weights_number = 6;
  mul.weights = k.Make(6, 10.0f);
  const Compiled compiled = CompileChecked(Inputs({{3, 3, 2}}), {mul}, false);
  const std::uint64_t weights = compiled.U64(0, 1, 104);
  EXPECT_EQ(compiled.U32(0, 1, 88), 1u);  // term: itself
  EXPECT_EQ(compiled.U32(0, 1, 92), 6u);  // weights_size
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(compiled.Constant(weights, (y * 2 + x) * 4 + c),
                  c < 3 ? mul.weights[c * 2 + x] : 0.0f);
      }
    }
  }
}

TEST(Qb5590Binary, FinalNodeWithConstantGetsItsOutputCopy) {
  Constants k;
  onnx_node add = Node(ADD, {ModelInput(0)});
  add.weights_number = 1;
  add.weights = k.Make(1);
  const Compiled compiled = CompileChecked(Inputs({{3, 4, 4}}), {add}, false);
  EXPECT_NE(compiled.U64(0, 1, 80), 0u);
  EXPECT_EQ(ReadU32(compiled.result.words, 224), 1u);  // listed as the output
}

TEST(Qb5590Activation, SharedPReLUSlopeIsBroadcast) {
  Constants k;
  onnx_node conv = Conv(ModelInput(0), 3, 3, 1, 1, 0);
  conv.weights = k.Make(9);
  conv.activation = 3;
  conv.prelu_slope = k.Make(1, 0.25f);
  conv.prelu_slope_number = 1;
  const Compiled compiled = CompileChecked(Inputs({{3, 4, 4}}), {conv}, false);
  const std::uint64_t slopes = compiled.U64(0, 1, 216);
  ASSERT_NE(slopes, 0u);
  EXPECT_EQ(compiled.U64(0, 1, 208), 0u);  // no biases
  for (int c = 0; c < 4; ++c) EXPECT_EQ(compiled.Constant(slopes, c), c < 3 ? 0.25f : 0.0f);
  EXPECT_EQ(ReadFloat(compiled.result.words, compiled.Field(0, 1, 116)), 1.0f);
}

}  // namespace
}  // namespace kova::qb5590_test

namespace kova::qb5590_test {
namespace {

struct PaddingCase {
  const char* name;
  layer_type kind;
  std::int32_t size, kernel;  // square input and kernel; the stride is the kernel's side
  bool begin_padding;         // pad_top and pad_left besides pad_end
  std::uint32_t output, begin, end, input_substrate_width;
};

TEST(Qb5590Kernel, PaddingAmountsFollowTheWindows) {
  const PaddingCase cases[] = {
      // No begin padding: 4 windows, the last one a row and column past
      // the input.
      {"2 x 2 max pooling of 7 padded at the end", MAXPOOL, 7, 2, false, 4, 0, 1, 8},
      // The second window ends on row 6, so the centred end padding would be
      // -1: there is none.
      {"4 x 4 max pooling of 8 padded", MAXPOOL, 8, 4, true, 2, 1, 0, 9},
      {"4 x 4 average pooling of 8 padded", AVERAGEPOOL, 8, 4, true, 2, 1, 0, 9},
  };
  for (const PaddingCase& c : cases) {
    SCOPED_TRACE(c.name);
    onnx_node pool = Pool(c.kind, ModelInput(0), c.kernel, c.kernel);
    pool.pad_end = 1;
    if (c.begin_padding) pool.pad_top = pool.pad_left = 1;
    const Compiled compiled = CompileChecked(Inputs({{3, c.size, c.size}}), {pool}, false);
    EXPECT_EQ(compiled.U32(0, 1, 44), c.output);  // side_width
    EXPECT_EQ(compiled.U32(0, 1, 36), c.output);  // side_height
    EXPECT_EQ(compiled.U32(0, 1, 128), c.begin);  // left padding
    EXPECT_EQ(compiled.U32(0, 1, 144), c.begin);  // top padding
    EXPECT_EQ(compiled.U32(0, 1, 160), c.end);    // right padding
    EXPECT_EQ(compiled.U32(0, 1, 176), c.end);    // bottom padding
    EXPECT_EQ(compiled.U32(0, 0, 28), c.input_substrate_width);
    const std::uint32_t fill = ReadU32(compiled.result.words, compiled.Field(0, 1, 120));
    EXPECT_EQ(fill, c.kind == MAXPOOL ? 0xff7fffffu : 0u);  // -FLT_MAX for max pooling
  }
}

}  // namespace
}  // namespace kova::qb5590_test
