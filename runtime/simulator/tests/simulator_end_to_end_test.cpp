// The end-to-end table: ONNX models compiled single-unit and multi-unit by
// the QB5590 compiler and run on board type 0 through the runtime's exports,
// against onnx's stored node-test outputs and numpy's float64 results
// (fixtures/make_end_to_end_fixtures.py).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"
#include "kova/function_kinds.h"
#include "kova/memory_map.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_END_TO_END_FIXTURES;

std::vector<float> ReadFixture(const std::string& name) { return ReadFloatFile(kFixtures / name); }

struct Row {
  const char* name;
  Compare compare;
  const char* single_unit_refusal;  // null: compiles and runs
  const char* multi_unit_refusal;
  // Units sum partial results in another order than one unit does.
  bool multi_unit_sums_partials = false;
};

constexpr Compare kExact = Compare::kExact;
constexpr Compare kSum = Compare::kAccumulating;
constexpr const char* kRuns = nullptr;
constexpr const char* kRowConcat = "Row concatenation is not supported in multi-unit mode";
constexpr const char* kRowFlatten =
    "Flatten of more than one row is not supported in multi-unit mode";
// Average pooling's padded kernels stop short of 5 x 5 with stride 1.
constexpr const char* kWideAverage = "Invalid kernel or stride size value";
constexpr const char* kUnevenScales = "Invalid resize scale factor";
// Two rows of padding after the input and one before are more than the
// layer record holds.
constexpr const char* kUnevenPads = "ERROR: Unsupported pad in conv layer. ";
constexpr const char* kLostActivation = "ERROR: Unsupported model layer Relu.";
// Each unit holds only its share of a dense layer's channels.
constexpr const char* kDenseOperand = "Dense operand is not supported in multi-unit mode";
// A Reshape whose values a Transpose of the batch axis would have to move.
constexpr const char* kReshapeRefused = "ERROR: Unsupported model layer Reshape.";
// A record has no batch axis to move.
constexpr const char* kTransposeRefused = "ERROR: Unsupported model layer Transpose.";
// Only a transposed convolution of a 2x2 kernel and stride 2 becomes layers.
constexpr const char* kDeconvRefused =
    "decomposeConvTranspose error. Unable to compose ConvTranspose node.";
constexpr const char* kDeconv3x3Refused =
    "ConvTranspose3x3  does not  supported yet.decomposeConvTranspose error. Unable to compose ConvTranspose node.";

const Row kRows[] = {
    // onnx's node tests
    {"onnx_basic_conv_with_padding", kSum, kRuns, kRuns},
    {"onnx_basic_conv_without_padding", kSum, kRuns, kRuns},
    {"onnx_conv_with_strides_padding", kSum, kRuns, kRuns},
    {"onnx_conv_with_strides_no_padding", kSum, kRuns, kRuns},
    {"onnx_conv_with_strides_and_asymmetric_padding", kSum, kRuns, kRuns},
    {"onnx_maxpool_2d_precomputed_pads", kExact, kRuns, kRuns},
    {"onnx_maxpool_2d_precomputed_strides", kExact, kRuns, kRuns},
    {"onnx_maxpool_2d_default", kExact, kRuns, kRuns},
    {"onnx_averagepool_2d_precomputed_pads", kSum, kWideAverage, kWideAverage},
    {"onnx_averagepool_2d_precomputed_pads_count_include_pad", kSum, kWideAverage, kWideAverage},
    {"onnx_averagepool_2d_precomputed_strides", kSum, kRuns, kRuns},
    {"onnx_globalaveragepool", kSum, kRuns, kRuns, true},
    {"onnx_globalaveragepool_precomputed", kSum, kRuns, kRuns, true},
    {"onnx_resize_upsample_scales_nearest", kExact, kUnevenScales, kUnevenScales},
    {"onnx_resize_upsample_scales_linear", kSum, kRuns, kRuns},
    {"onnx_abs", kExact, kRuns, kRuns},
    {"onnx_sigmoid", kSum, kRuns, kRuns},
    // A lone Relu has no layer to fold into.
    {"onnx_relu", kExact, kLostActivation, kLostActivation},
    // Read as C, H, W: a vector of W values runs along the columns.
    {"onnx_add_bcast", kSum, kRuns, kRuns},
    {"onnx_mul_bcast", kSum, kRuns, kRuns},
    {"onnx_sub_bcast", kSum, kRuns, kRuns},
    // Its second operand, a constant, is not a function's output.
    {"onnx_concat_3d_axis_0", kExact, "Invalid input number", "Invalid input number"},
    // ceil_mode with zero pads: the last window runs past the input
    {"onnx_maxpool_2d_ceil", kExact, kRuns, kRuns},
    {"onnx_averagepool_2d_ceil", kSum, kRuns, kRuns},
    // Gemm's node tests, row 0 of each batch
    {"onnx_gemm_default_no_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_default_zero_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_default_vector_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_default_scalar_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_default_single_elem_vector_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_default_matrix_bias", kSum, kRuns, kRuns},
    {"onnx_gemm_transposeB", kSum, kRuns, kRuns},
    {"onnx_gemm_alpha", kSum, kRuns, kRuns},
    {"onnx_gemm_beta", kSum, kRuns, kRuns},
    {"onnx_gemm_transposeA", kSum, kRuns, kRuns},
    {"onnx_gemm_all_attributes", kSum, kRuns, kRuns},
    // onnx's converted PyTorch tests, sample 0
    {"pytorch_Conv2d", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_no_bias", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_padding", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_strided", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_groups", kSum, "Invalid group value", "Invalid group value"},
    {"pytorch_Conv2d_depthwise", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_depthwise_padded", kSum, kRuns, kRuns},
    {"pytorch_Conv2d_depthwise_strided", kSum, kRuns, kRuns},
    {"pytorch_AvgPool2d", kSum, kRuns, kRuns},
    {"pytorch_MaxPool2d", kExact, kRuns, kRuns},
    {"pytorch_Sigmoid", kSum, kRuns, kRuns},
    // made with onnx.helper, numpy's results
    {"conv_pads_strides_bias", kSum, kRuns, kRuns},
    {"conv_stride2_three_rows", kSum, kRuns, kRuns},
    {"conv_uneven_pads", kSum, kUnevenPads, kUnevenPads},
    {"conv_5x5_stride3_no_bias", kSum, kRuns, kRuns},
    {"conv_1x1_stride2", kSum, kRuns, kRuns},
    {"conv_relu", kSum, kRuns, kRuns},
    {"conv_leaky_relu", kSum, kRuns, kRuns},
    {"conv_prelu", kSum, kRuns, kRuns},
    {"conv_clip_0_6", kSum, "Invalid relu type", "Invalid relu type"},
    {"conv_two_groups", kSum, "Invalid group value", "Invalid group value"},
    {"depthwise_stride1", kSum, kRuns, kRuns},
    {"depthwise_stride2", kSum, kRuns, kRuns},
    {"max_pool_2x2_stride2", kExact, kRuns, kRuns},
    {"max_pool_3x3_stride1_pads", kExact, kRuns, kRuns},
    {"average_pool_2x2_stride2", kSum, kRuns, kRuns},
    {"average_pool_3x3_stride1_pads", kSum, kRuns, kRuns},
    {"average_pool_3x3_stride2_count_pads", kSum, kRuns, kRuns},
    {"global_average_pool", kSum, kRuns, kRuns, true},
    {"gemm", kSum, kRuns, kRuns},
    {"add_scalar", kSum, kRuns, kRuns},
    {"add_channel", kSum, kRuns, kRuns},
    {"add_row", kSum, kRuns, kRuns},
    {"add_full", kSum, kRuns, kRuns},
    {"add_two_tensors", kSum, kRuns, kRuns},
    {"sub_scalar", kSum, kRuns, kRuns},
    {"sub_channel", kSum, kRuns, kRuns},
    {"sub_row", kSum, kRuns, kRuns},
    {"sub_full", kSum, kRuns, kRuns},
    {"sub_two_tensors", kSum, kRuns, kRuns},
    {"mul_scalar", kSum, kRuns, kRuns},
    {"mul_channel", kSum, kRuns, kRuns},
    {"mul_row", kSum, kRuns, kRuns},
    {"mul_full", kSum, kRuns, kRuns},
    {"mul_two_tensors", kSum, kRuns, kRuns},
    {"concat_axis1", kExact, kRuns, kRuns},
    {"concat_axis2", kExact, kRuns, kRowConcat},
    {"concat_axis3", kExact, kRuns, kRuns},
    {"flatten_one_row", kExact, kRuns, kRuns},
    {"flatten_rows", kExact, kRuns, kRowFlatten},
    {"transpose_132", kExact, kRuns, kRuns},
    {"transpose_213", kExact, kRuns, kRuns},
    {"transpose_231", kExact, kRuns, kRuns},
    {"transpose_312", kExact, kRuns, kRuns},
    {"transpose_321", kExact, kRuns, kRuns},
    {"slice_rows_columns", kExact, kRuns, kRuns},
    {"resize_nearest_x2", kExact, kRuns, kRuns},
    {"resize_linear_asymmetric_x2", kSum, kRuns, kRuns},
    {"resize_linear_half_pixel_x2", kSum, kRuns, kRuns},
    {"resize_linear_half_pixel_x4", kSum, "Invalid resize scale factor",
     "Invalid resize scale factor"},
    {"clip", kExact, kRuns, kRuns},
    {"sigmoid", kSum, kRuns, kRuns},
    {"abs", kExact, kRuns, kRuns},
    // one-row results split between units, shared producers, short windows
    {"gemm_sigmoid", kSum, kRuns, kRuns},
    {"gemm_abs", kSum, kRuns, kRuns},
    {"gemm_clip", kSum, kRuns, kRuns},
    {"gemm_scale", kSum, kRuns, kRuns},
    {"gemm_relu_batch_norm", kSum, kRuns, kRuns},
    {"global_average_pool_sigmoid", kSum, kRuns, kRuns, true},
    {"global_average_pool_abs", kSum, kRuns, kRuns, true},
    {"global_average_pool_clip", kSum, kRuns, kRuns, true},
    {"global_average_pool_scale", kSum, kRuns, kRuns, true},
    {"squeeze_excitation", kSum, kRuns, kRuns, true},
    {"global_average_pool_conv3x3_pads", kSum, kRuns, kRuns, true},
    {"resize_linear_and_padded_conv", kSum, kRuns, kRuns},
    {"max_pool_4x4_stride4_pads", kExact, kRuns, kRuns},
    {"average_pool_4x4_stride4_pads", kSum, kRuns, kRuns},
    {"sub_channel_relu", kSum, kRuns, kRuns},
    {"sub_scalar_leaky_relu", kSum, kRuns, kRuns},
    {"sub_full_prelu", kSum, kRuns, kRuns},
    {"sub_two_tensors_leaky_relu", kSum, kRuns, kRuns},
    {"mul_channel_relu", kSum, kRuns, kRuns},
    {"div_scalar_relu", kSum, kRuns, kRuns},
    {"average_pool_relu", kSum, kRuns, kRuns},
    {"max_pool_leaky_relu", kExact, kRuns, kRuns},
    {"global_average_pool_relu", kSum, kLostActivation, kLostActivation},
    {"conv_reshape_flat", kSum, kRuns, kRuns},
    {"conv_reshape_rows", kSum, kRuns, kRuns},
    {"conv_reshape_3d", kSum, kRuns, kRuns},
    {"reshape_flat", kExact, kRuns, kRuns},
    {"sub_constant_value_float", kSum, kRuns, kRuns},
    {"mul_constant_value_floats", kSum, kRuns, kRuns},
    {"clip_constant_value_float", kExact, kRuns, kRuns},
    {"pad_conv_constant_value_ints", kSum, kRuns, kRuns},
    {"slice_constant_value_ints", kExact, kRuns, kRuns},
    {"reshape_constant_value_ints", kExact, kRuns, kRuns},
    {"gemm_2d_input", kSum, kRuns, kRuns},
    {"concat_2d_axis0", kExact, kRuns, kRowConcat},
    {"concat_2d_axis1", kExact, kRuns, kRuns},
    {"concat_2d_one_row", kExact, kRuns, kRuns},
    {"concat_dense_vectors", kSum, kRuns, kDenseOperand},
    {"concat_dense_vectors_axis0", kExact, "ERROR: Unsupported model layer Concat.",
     "ERROR: Unsupported model layer Concat."},
    // Reshapes inside the network: the consumer reads ONNX's order
    {"conv_reshape_channels_conv", kSum, kRuns, kRuns},
    {"conv_reshape_rows_columns_conv", kSum, kRuns, kRuns},
    {"conv_reshape_one_channel_conv", kSum, kRuns, kRuns},
    {"conv_reshape_more_channels_conv", kSum, kRuns, kRuns},
    {"conv_reshape_unit_dims_conv", kSum, kRuns, kRuns},
    {"conv_reshape_max_pool", kSum, kRuns, kRuns},
    {"conv_reshape_average_pool", kSum, kRuns, kRuns},
    {"conv_reshape_global_average_pool", kSum, kRuns, kRuns, true},
    {"conv_reshape_add_full", kSum, kRuns, kRuns},
    {"conv_reshape_mul_channel", kSum, kRuns, kRuns},
    {"conv_reshape_concat_reshaped_input", kSum, kRuns, kRuns},
    {"conv_reshape_slice", kSum, kRuns, kRuns},
    {"conv_reshape_resize", kSum, kRuns, kRuns},
    {"conv_relu_reshape_conv", kSum, kRuns, kRuns},
    {"conv_reshape_relu_conv", kSum, kRuns, kRuns},
    {"conv_reshape_transpose", kSum, kRuns, kRuns},
    {"conv_reshape_transpose_conv", kSum, kRuns, kRuns},
    {"conv_reshape_transpose_batch_conv", kSum, kReshapeRefused, kReshapeRefused},
    {"conv_reshape_reshape_conv", kSum, kRuns, kRuns},
    {"channel_shuffle", kSum, kRuns, kRuns},
    {"channel_shuffle_three_groups", kSum, kRuns, kRuns},
    {"input_reshape_conv", kSum, kRuns, kRuns},
    {"gemm_reshape_pixel_conv", kSum, kRuns, kDenseOperand},
    {"gemm_reshape_plane_conv", kSum, kRuns, kRuns},
    {"conv_reshape_gemm", kSum, kRuns, kRuns},
    {"conv_reshape_flatten_gemm", kSum, kRuns, kRuns},
    {"small_network", kSum, kRuns, kRuns, true},
    // Constants broadcast from the last axis: along the columns, per channel
    // only as [C, 1, 1].
    {"add_columns", kSum, kRuns, kRuns},
    {"sub_columns_square", kSum, kRuns, kRuns},
    {"mul_columns_square", kSum, kRuns, kRuns},
    {"mul_rows_columns", kSum, kRuns, kRuns},
    {"add_channel_square", kSum, kRuns, kRuns},
    // Transposes between layers.
    {"conv_transpose_0132_conv", kSum, kRuns, kRuns},
    {"conv_transpose_0231_conv", kSum, kRuns, kRuns},
    {"conv_transpose_identity_conv", kSum, kRuns, kRuns},
    {"conv_transpose_batch_conv", kSum, kTransposeRefused, kTransposeRefused},
    // found by the random networks
    {"conv_relu_shared_producer", kSum, kLostActivation, kLostActivation},
    {"conv_batch_norm_shared_producer", kSum, kRuns, kRuns},
    {"resize_nearest_half_pixel_ceil_x2", kExact, "Invalid nearest mode", "Invalid nearest mode"},
    {"resize_nearest_half_pixel_x3", kExact, kRuns, kRuns},
    {"concat_rows_max_pool_pads", kExact, kRuns, kRowConcat},
    {"conv_one_row_from_three_linear_resize", kSum, kRuns, kRuns},
    {"global_average_pool_one_value_sub", kSum, kRuns, kRuns, true},
    {"gemm_abs_gemm", kSum, kRuns, kRuns},
    {"gemm_clip_scale", kSum, kRuns, kRuns},
    {"conv_7x3_stride2x4", kSum, kRuns, kRuns},
    {"conv_5x5_stride2_pads_four_rows", kSum, kRuns, kRuns},
    {"conv_add_row_constant", kSum, kRuns, kRuns},
    {"max_pool_5x5_negative_five_rows", kExact, kRuns, kRuns},
    {"mul_full_one_row_linear_resize", kSum, kRuns, kRuns},
    // A Flatten folded into one dense reader; a second reads it through an Abs.
    {"flatten_gemm_beside_abs_gemm", kSum, kRuns, kRuns},
    // Transposed convolutions of a 2x2 kernel and stride 2, as layers.
    {"deconv_2x2_bias", kSum, kRuns, kRuns},
    {"conv_deconv_relu", kSum, kRuns, kRuns},
    {"deconv_twice", kSum, kRuns, kRuns},
    {"deconv_batch_norm", kSum, kRuns, kRuns},
    {"deconv_prelu_conv", kSum, kRuns, kRuns},
    {"deconv_3x3_stride2", kSum, kDeconv3x3Refused, kDeconv3x3Refused},
    {"deconv_4x4_stride2", kSum, kDeconvRefused, kDeconvRefused},
    // Slopes through an Identity are the constant itself.
    {"conv_prelu_add_prelu_identity_slope", kSum, kRuns, kRuns},
    // ceil_mode over no padding counts only the input, whatever
    // count_include_pad says.
    {"average_pool_ceil_counts_no_padding", kSum, kRuns, kRuns},
};

// Compiles the row's model; a refusal is expected with its text, or a run.
std::optional<std::vector<float>> CompileAndRun(const Row& row, bool multi_unit) {
  const CompiledModel model(kFixtures / (std::string(row.name) + ".onnx"), multi_unit);
  const std::string error = model.result() != 0 ? KOVA_COMPILER_GetLastError() : "";
  const char* refusal = multi_unit ? row.multi_unit_refusal : row.single_unit_refusal;
  if (refusal != nullptr) {
    EXPECT_NE(model.result(), 0);
    EXPECT_THAT(error, ::testing::HasSubstr(refusal));
    return std::nullopt;
  }
  EXPECT_EQ(model.result(), 0) << error;
  if (model.result() != 0) return std::nullopt;
  return RunOneFrame(model, ReadFixture(std::string(row.name) + ".input.bin"));
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class EndToEndTest : public ::testing::TestWithParam<Row> {};

TEST_P(EndToEndTest, SingleAndMultiUnitMatchTheReferenceAndEachOther) {
  const Row& row = GetParam();
  std::vector<float> reference;
  if (row.single_unit_refusal == nullptr || row.multi_unit_refusal == nullptr) {
    reference = ReadFixture(std::string(row.name) + ".output.bin");
  }
  std::optional<std::vector<float>> single, multi;
  {
    SCOPED_TRACE("single-unit");
    single = CompileAndRun(row, false);
    if (single) ExpectMatchesReference(*single, reference, row.compare);
  }
  {
    SCOPED_TRACE("multi-unit");
    multi = CompileAndRun(row, true);
    if (multi) ExpectMatchesReference(*multi, reference, row.compare);
  }
  if (single && multi && !row.multi_unit_sums_partials) {
    EXPECT_EQ(*multi, *single) << "multi-unit differs from single-unit";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEndTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// The function kinds of a compiled model's unit 0, whose function headers
// lie behind its model header in the image.
std::set<std::uint32_t> KindsIn(const CompiledModel& model) {
  const auto* image = reinterpret_cast<const std::uint8_t*>(model.words());
  const auto& header = *reinterpret_cast<const ddr::ModelHeader*>(image);
  std::set<std::uint32_t> kinds;
  for (std::uint32_t k = 0; k < header.functions; ++k) {
    const std::uint64_t offset = header.func_header_table[k].item_address - MODEL_HEADER_OFFSET;
    kinds.insert(reinterpret_cast<const ddr::FuncHeader*>(image + offset)->type);
  }
  return kinds;
}

// Every function kind of the records is compiled and run, against a
// reference, by some row of the table: a new kind fails here until a model
// holding it has its row.
TEST(EndToEndKindsTest, EveryFunctionKindRunsInARow) {
  std::set<std::uint32_t> run;
  for (const Row& row : kRows) {
    if (row.single_unit_refusal != nullptr) continue;
    const CompiledModel model(kFixtures / (std::string(row.name) + ".onnx"), false);
    ASSERT_EQ(model.result(), 0) << row.name << ": " << KOVA_COMPILER_GetLastError();
    run.merge(KindsIn(model));
  }
  for (const ddr::FunctionKind& kind : ddr::kFunctionKinds)
    EXPECT_TRUE(run.contains(kind.type)) << kind.name << " runs in no row of the table";
}

// One model in all four units: each unit gives the same answer.
TEST(EndToEndUnitsTest, FourUnitsRunningTheSameModelAgree) {
  const CompiledModel model(kFixtures / "small_network.onnx", false);
  ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
  SimulatedBoard board({&model, &model, &model, &model});
  const std::vector<std::vector<float>> outputs =
      board.RunEveryUnit(ReadFixture("small_network.input.bin"));
  ExpectMatchesReference(outputs[0], ReadFixture("small_network.output.bin"),
                         Compare::kAccumulating);
  for (std::uint32_t unit = 1; unit < 4; ++unit)
    EXPECT_EQ(outputs[unit], outputs[0]) << "unit " << unit;
}

// Results are numbered in the order of the nodes that make them, not in the
// order the graph lists its outputs; their shapes in the model information
// tell them apart. Stored models rely on that numbering.
TEST(EndToEndResultsTest, ResultsComeInNodeOrder) {
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    const CompiledModel model(kFixtures / "results_in_node_order.onnx", multi_unit);
    ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
    SimulatedBoard board({&model});
    const KOVA_MODEL_INFO info = board.ModelInfo(0);
    ASSERT_EQ(info.output_count, 2u);
    EXPECT_EQ(info.outputs[0].width, 3u);  // the max pool's, though the graph lists it second
    EXPECT_EQ(info.outputs[1].width, 6u);
    ASSERT_EQ(board.Process(0, ReadFixture("results_in_node_order.input.bin")), KOVA_RESULT_OK);
    board.WaitForFrame(0);
    const std::vector<std::vector<float>> outputs = board.Outputs(0);
    for (std::size_t k = 0; k < 2; ++k) {
      ExpectMatchesReference(
          outputs[k], ReadFixture("results_in_node_order_" + std::to_string(k) + ".output.bin"),
          Compare::kExact);
    }
  }
}

}  // namespace
}  // namespace kova::testing
