// Multi-unit layout, seams, buffer planning with and without overlay, and
// the scratch space behind buffers.

#include <gtest/gtest.h>

#include "image_walker.h"
#include "model_records.h"

namespace kova::qb5590_test {
namespace {

WalkedImage CompileAndWalk(const network_info& info, const std::vector<onnx_node>& nodes,
                           bool multi_unit, CompileResult* result = nullptr) {
  CompileResult compiled = Compile(info, nodes, multi_unit);
  EXPECT_EQ(compiled.code, 0) << compiled.message;
  WalkedImage image = WalkImage(compiled.words);
  EXPECT_TRUE(image.faults.empty()) << (image.faults.empty() ? "" : image.faults.front());
  if (result != nullptr) *result = std::move(compiled);
  return image;
}

// A 3 x 3 convolution of 3 channels into 4 over `rows` rows of `width`
// pixels, compiled for four units.
WalkedImage FourUnitConvolution(std::int32_t rows, std::int32_t width, std::int32_t stride,
                                std::int32_t pad, CompileResult* result = nullptr) {
  Constants k;
  onnx_node conv = Conv(ModelInput(0), 3, 4, 3, stride, pad);
  conv.weights = k.Make(static_cast<std::size_t>(conv.weights_number));
  return CompileAndWalk(Inputs({{3, rows, width}}), {conv}, true, result);
}

std::vector<onnx_node> AbsChainFrom(int n, std::int32_t first_source = ModelInput(0)) {
  std::vector<onnx_node> nodes;
  for (int i = 0; i < n; ++i) nodes.push_back(Node(ABS, {i == 0 ? first_source : i - 1}));
  return nodes;
}

TEST(Qb5590MultiUnit, TenRowsSplitAndAThreeByThreeConvolutionGetsItsSeams) {
  CompileResult result;
  const WalkedImage image = FourUnitConvolution(10, 8, 1, 1, &result);
  ASSERT_EQ(image.units.size(), 4u);
  const std::uint32_t rows[4] = {3, 3, 2, 2};
  for (std::size_t unit = 0; unit < 4; ++unit) {
    const WalkedFunction& input = image.units[unit].headers[0];
    const WalkedFunction& convolution = image.units[unit].headers[1];
    EXPECT_EQ(input.height, rows[unit]);
    EXPECT_EQ(convolution.height, rows[unit]);
    EXPECT_EQ(convolution.side_height, 10u);
    EXPECT_EQ(convolution.top_seam_height, unit > 0 ? 1 : 0) << unit;
    EXPECT_EQ(convolution.bottom_seam_height, unit < 3 ? 1 : 0) << unit;
  }
  const WalkedUnit& first = image.units[0];
  EXPECT_EQ(result.words.size() * 4, first.total_length + 3 * first.header_length);
  EXPECT_EQ(first.is_multi_unit, 1u);
}

TEST(Qb5590MultiUnit, UnitsWithoutOutputRowsKeepTheProducerLikeTheOthers) {
  // Five input rows (2, 1, 1, 1) into a stride-2 convolution of three rows
  // (1, 1, 1, 0): unit 3 has input rows but no seams of its own.
  const WalkedImage image = FourUnitConvolution(5, 8, 2, 1);
  ASSERT_EQ(image.units.size(), 4u);
  EXPECT_EQ(image.units[3].headers[1].height, 0u);
  for (std::size_t unit = 1; unit < 4; ++unit) {
    EXPECT_EQ(image.units[unit].headers[0].substrate_top, image.units[0].headers[0].substrate_top);
    EXPECT_EQ(image.units[unit].headers[0].substrate_height,
              image.units[0].headers[0].substrate_height);
  }
}

TEST(Qb5590MultiUnit, UnpaddedConvolutionsReachAcrossUnevenUnits) {
  struct Case {
    std::int32_t input_rows;
    std::int32_t top_seams[4];
    std::int32_t bottom_seams[4];
  };
  // Six rows (2, 2, 1, 1) into four output rows (1, 1, 1, 1): units 2 and 3
  // start two rows above their own rows. Five rows (2, 1, 1, 1) into three
  // (1, 1, 1, 0): unit 2's window ends in unit 3's row.
  const Case cases[] = {{6, {0, 1, 2, 2}, {1, 0, 0, 0}}, {5, {0, 1, 1, 0}, {1, 1, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input_rows);
    const WalkedImage image = FourUnitConvolution(c.input_rows, 8, 1, 0);
    ASSERT_EQ(image.units.size(), 4u);
    for (std::size_t unit = 0; unit < 4; ++unit) {
      const WalkedFunction& input = image.units[unit].headers[0];
      const WalkedFunction& convolution = image.units[unit].headers[1];
      EXPECT_EQ(convolution.top_seam_height, c.top_seams[unit]) << unit;
      EXPECT_EQ(convolution.bottom_seam_height, c.bottom_seams[unit]) << unit;
      // The producer's margins hold every unit's seams, at the same place in each unit.
      EXPECT_GE(input.substrate_top, static_cast<std::uint32_t>(convolution.top_seam_height))
          << unit;
      EXPECT_GE(input.substrate_height - input.substrate_top - input.height,
                static_cast<std::uint32_t>(convolution.bottom_seam_height))
          << unit;
      EXPECT_EQ(input.substrate_top, image.units[0].headers[0].substrate_top) << unit;
    }
  }
}

TEST(Qb5590MultiUnit, KernelsOverOneRowWorkInEveryUnitLikeASingleUnit) {
  // Every unit holds the whole row, so none reads a neighbour's copy of it
  // as a seam: each pads it above and below itself.
  const WalkedImage image = FourUnitConvolution(1, 6, 1, 1);
  ASSERT_EQ(image.units.size(), 4u);
  for (std::size_t unit = 0; unit < 4; ++unit) {
    const WalkedFunction& convolution = image.units[unit].headers[1];
    EXPECT_EQ(convolution.height, 1u) << unit;
    EXPECT_EQ(convolution.top_seam_height, 0) << unit;
    EXPECT_EQ(convolution.bottom_seam_height, 0) << unit;
    EXPECT_EQ(convolution.top_padding, 1u) << unit;
    EXPECT_EQ(convolution.bottom_padding, 1u) << unit;
  }
}

TEST(Qb5590MultiUnit, RowsOfSmallTensors) {
  const std::uint32_t expected[][4] = {{2, 1, 1, 1}, {1, 1, 0, 0}, {1, 1, 1, 1}};
  const std::int32_t heights[] = {5, 2, 1};
  for (int c = 0; c < 3; ++c) {
    const WalkedImage image = CompileAndWalk(Inputs({{2, heights[c], 4}}), AbsChainFrom(1), true);
    for (std::size_t unit = 0; unit < 4; ++unit) {
      EXPECT_EQ(image.units[unit].headers[1].height, expected[c][unit]) << heights[c];
    }
  }
}

TEST(Qb5590Overlay, FittingModelKeepsBuffersBackToBack) {
  const WalkedImage image = CompileAndWalk(Inputs({{3, 4, 5}}), AbsChainFrom(3), false);
  const WalkedUnit& unit = image.units[0];
  EXPECT_EQ(unit.is_memory_overlay, 0u);
  EXPECT_EQ(unit.headers[0].substrate, 4160u + unit.total_length);
  for (std::size_t i = 1; i < unit.headers.size(); ++i) {
    EXPECT_EQ(unit.headers[i].substrate, unit.headers[i - 1].substrate + 4 * 4 * 5 * 4);
  }
}

// 3000 x 3000 pixels of 2 floats: 72 MB per tensor; seven of them and an
// output copy do not fit the window together.
const network_info kLarge = Inputs({{2, 3000, 3000}});
constexpr std::uint64_t kLargeBytes = 4ull * 2 * 3000 * 3000;

TEST(Qb5590Overlay, LargeChainReusesDeadBuffers) {
  const WalkedImage image = CompileAndWalk(kLarge, AbsChainFrom(6), false);
  const WalkedUnit& unit = image.units[0];
  EXPECT_EQ(unit.is_memory_overlay, 1u);
  // Each function's buffer never overlaps its operand's.
  for (std::size_t i = 1; i < unit.headers.size(); ++i) {
    const WalkedFunction& f = unit.headers[i];
    const WalkedFunction& operand = unit.headers[f.input];
    EXPECT_TRUE(f.substrate >= operand.substrate + kLargeBytes ||
                operand.substrate >= f.substrate + kLargeBytes)
        << i;
  }
  EXPECT_EQ(unit.headers[2].substrate, unit.headers[0].substrate);
}

TEST(Qb5590Overlay, DeclaredOutputsAndInputsOfSeveralInputsSurvive) {
  // Function 2 is a declared output read by function 3; with two inputs
  // the frame runs twice, so neither input may be reused either.
  // 32 MB tensors, fifteen of them and three output copies: too many to
  // keep all.
  constexpr std::uint64_t kBytes = 4ull * 2 * 2000 * 2000;
  std::vector<onnx_node> nodes = AbsChainFrom(14, ModelInput(1));
  nodes[0].is_graph_output = 1;
  const WalkedImage image =
      CompileAndWalk(Inputs({{2, 2000, 2000}, {2, 2000, 2000}}), nodes, false);
  const WalkedUnit& unit = image.units[0];
  ASSERT_EQ(unit.is_memory_overlay, 1u);
  const WalkedFunction& output = unit.headers[2];
  ASSERT_NE(output.last, 0u);
  const std::uint64_t kept[][2] = {{unit.headers[0].substrate, unit.headers[0].substrate + kBytes},
                                   {unit.headers[1].substrate, unit.headers[1].substrate + kBytes},
                                   {output.substrate, output.last + kBytes}};
  bool reused = false;
  for (std::size_t i = 3; i < unit.headers.size(); ++i) {
    const std::uint64_t begin = unit.headers[i].substrate;
    for (const auto& range : kept) {
      EXPECT_TRUE(begin + kBytes <= range[0] || begin >= range[1]) << i;
    }
    for (std::size_t j = 3; j < i; ++j) reused = reused || unit.headers[j].substrate == begin;
  }
  EXPECT_TRUE(reused);
}

TEST(Qb5590Scratch, OneByOneStrideTwoConvolutionNeedsNothingBehindItsRows) {
  // The cluster never stores the positions that fall past the output's
  // rows, so the line below them needs no saving.
  for (bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit);
    Constants k;
    onnx_node conv = Conv(ModelInput(0), 4, 4, 1, 2, 0);
    conv.weights = k.Make(16);
    const WalkedImage image = CompileAndWalk(Inputs({{4, 8, 8}}), {conv}, multi_unit);
    const WalkedFunction& f = image.units[0].headers[1];
    // 4 (single-unit) or 1 (multi-unit) rows of 4 pixels of 4 floats, then
    // the output copy.
    EXPECT_EQ(f.last - f.substrate, 4u * f.height * 4 * 4);
  }
}

TEST(Qb5590Scratch, LinearUpsampleByFourKeepsItsIntermediateBehindTheRows) {
  onnx_node upsample = Node(UPSAMPLE, {ModelInput(0)});
  upsample.scale = 4;
  upsample.upsample_mode = 1;
  const WalkedImage image = CompileAndWalk(Inputs({{2, 3, 5}}), {upsample}, false);
  const WalkedFunction& input = image.units[0].headers[0];
  const WalkedFunction& f = image.units[0].headers[1];
  // The input gets a right and a bottom margin for the interpolation.
  EXPECT_EQ(input.substrate_width, 6u);
  EXPECT_EQ(input.substrate_height - input.substrate_top - input.height, 1u);
  // Scratch from (20 + 1) x (12 + 1) pixels after the data, holding the
  // 11 x 7 pixel intermediate of the first doubling.
  EXPECT_EQ(f.last - f.substrate, 4u * 2 * (21 * 13 + 11 * 7));
}

TEST(Qb5590Scratch, MultiUnitOutputCopyOfOneRowHoldsEveryUnitsRow) {
  const WalkedImage image = CompileAndWalk(
      Inputs({{4, 1, 6}}), {Node(ABS, {ModelInput(0)}), Node(ABS, {ModelInput(0)})}, true);
  const WalkedUnit& unit = image.units[0];
  // Buffer of 6 pixels of 4 floats, then the four units' rows.
  EXPECT_EQ(unit.headers[2].substrate - unit.headers[1].substrate, 4u * (24 + 4 * 24));
}

TEST(Qb5590Scratch, GlobalAveragePoolingHoldsOnePartialSumPerCoreAndPerUnit) {
  for (bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit);
    const WalkedImage image =
        CompileAndWalk(Inputs({{4, 3, 5}}),
                       {Node(GLOBALAVERAGEPOOL, {ModelInput(0)}), Node(ABS, {0})}, multi_unit);
    const WalkedUnit& unit = image.units[0];
    // One output pixel of 4 floats, then the four cores' partial sums and,
    // with the rows split between units, the unit's own average.
    EXPECT_EQ(unit.headers[2].substrate - unit.headers[1].substrate, 4u * 4 * (multi_unit ? 6 : 5));
  }
}

}  // namespace
}  // namespace kova::qb5590_test
