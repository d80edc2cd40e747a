// Refusals through the library's exports, as a person meets them: each text
// is the refusal's own text, as callers match it, followed by the node it
// concerns (ONNX name, operator and graph index, or DarkNet section and
// line) and the rule the node breaks with the value that breaks it.
// Models: make_refusal_models.py.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compile_file.h"
#include "kova_compiler.h"

namespace {

using kova::backends_test::Compiled;
using kova::backends_test::CompileOnnxFile;

// Model files are named relative to this directory, which comes from a build definition. A row's
// model name is joined to it in Compile, and a DarkNet row also needs a .weights file of the same
// stem beside its .cfg.
const std::filesystem::path kModels = KOVA_REFUSAL_MODELS_DIR;

// These are passed unchanged as the board argument to CompileOnnxFile,
// KOVA_COMPILER_CompileDarkNet and KOVA_COMPILER_FreeModel. CaseName writes "_QB3340" only for
// this value and "_QB5590" for any other board.
constexpr int kQb3340 = KOVA_TARGET_BOARD_TYPE_QB3340;
// Rows that concern the QB5590 family take this value directly. A kBothFamilies row is also given
// it when RowsForEachFamily expands that row.
constexpr int kQb5590 = KOVA_TARGET_BOARD_TYPE_QB5590;
// A reader's refusal, the same text for either family.
constexpr int kBothFamilies = -1;

// The warnings every opset 11 model of the table loads with.
const std::string kVersionWarnings =
    "Warning: Model ONNX IR Version is 7. Supported ONNX IR Version 6.Warning: Model ONNX Opset "
    "Version is 11. Supported ONNX Opset Version 7.";
// A model refused as malformed before it is translated.
const std::string kLoadError = "Error in onnx_class Load().";
// A DarkNet configuration or weights file the reader cannot read, in
// QB3340's words (rows for both families take QB5590's own,
// kDarkNetLoadFailed).
const std::string kDarkNetParsing = "ERROR: While Parsing the DarkNet CFG File.";
// RowsForEachFamily compares this text, along with kDarkNetParsing, by whole-string equality when
// it copies a both-families row for QB5590, and swaps in kDarkNetLoadFailed. A row that extends
// this text is therefore not swapped.
const std::string kDarkNetWeights =
    "ERROR: Failed to Read the DarkNet Weights File.Unable To Load DarkNet Weights.";
// QB5590 rows that name their board directly already carry this same text as a literal. The
// expanded rows get it through the swap in RowsForEachFamily, so both ways yield identical
// expectations.
const std::string kDarkNetLoadFailed = "Fail to load source model";
// This is only the head of a rule fragment. A row appends its own reason, and the test searches
// the rule for the whole joined string, so the operator list and its order must match the
// refusal's words exactly.
const std::string kActivationTakers =
    "an activation folds into the layer before it: Conv, ConvTranspose, Gemm, MatMul, Add, Sub, "
    "Mul, Div, MaxPool, AveragePool or BatchNormalization; ";

// What the reader needs to split a transposed convolution, and its texts.
const std::string kSplitForm =
    "the kit runs a ConvTranspose only on the QB5590 family, as a 2x2 kernel at stride 2 with no "
    "padding, group 1 and an output exactly twice its input; ";
// Two rows share this reader text even though their causes differ, an output size in one and a
// group in the other. Only their rule fragments tell the two cases apart.
const std::string kSplitMisfit =
    "ERROR: ConvTranspose sizes do not fit a 2x2 kernel of stride 2. decomposeConvTranspose "
    "error. Unable to compose ConvTranspose node. LoadEx() error. ";
// Unlike most reader texts, the rows that use this one carry no kVersionWarnings prefix. The text
// is matched from the error's first character, so whether warnings come first decides the match.
const std::string kLstmAttribute =
    "ERROR: Unsupported attribute in LSTM layer. Unable to get Node Params. Unable to calculate "
    "tensor dims. LoadEx() error. ";

// One expected refusal. The test reads the error as text, then an opening, then origin followed by
// ": ", then the rule, and finally a closing ')'. Each rule fragment is looked for on its own, in
// any order, anywhere in the rule.
struct Refusal {
  // A name ending in ".onnx" takes the ONNX path. Any other name is read as a DarkNet
  // configuration, with its weights taken from the same stem.
  const char* model;  // .onnx, or .cfg with its .weights
  // This is kQb3340, kQb5590 or kBothFamilies. The last is expanded into one row per family before
  // any test runs, so the test itself never sees it.
  int board;
  // The error must start with exactly these characters. Every row needs at least one character
  // here, because the test reads the last one to choose between "(" and " (".
  std::string text;               // the refusal's own text, as it always read
  // When this is empty, the bracketed tail holds only the rule, with no "origin: " before it. The
  // whole-model rows use this form and start their rule with "the whole model:".
  std::string origin;             // the node as the source model names it
  // Each string must occur somewhere in the rule, and they may overlap. An empty list would check
  // only the framing of the tail.
  std::vector<std::string> rule;  // words of the rule, with the breaking values
  // This is passed to the compiler as 1 or 0. A true value adds "_multi_unit" to the case name,
  // which keeps such a row's name apart from a single-unit row of the same model and board.
  bool multi_unit = false;
};

// A model may appear in more than one row, for example once per board. Test names are built from
// stem, board and multi_unit, and gtest rejects duplicate parameter names, so each such
// combination may occur at most once after expansion. For example, maxpool_dilations.onnx gives
// maxpool_dilations_QB3340 and maxpool_dilations_QB5590.
const Refusal kRefusals[] = {
    {"relu_reads_input.onnx",
     kQb3340,
     kVersionWarnings +
         "ERROR: Unsupported model layer Relu.Unable to validate nodes. LoadEx() error. ",
     "node 'first_relu', Relu, index 0",
     {kActivationTakers + "this one reads the network input"}},
    {"relu_after_relu.onnx",
     kQb5590,
     kVersionWarnings +
         "ERROR: Unsupported model layer Relu.Unable to validate nodes. LoadEx() error. ",
     "node 'relu2', Relu, index 2",
     {"follows another activation, 'relu1' (Relu)"}},
    {"relu_after_concat.onnx",
     kQb3340,
     kVersionWarnings +
         "ERROR: Unsupported model layer Relu.Unable to validate nodes. LoadEx() error. ",
     "node 'relu_join', Relu, index 3",
     {"follows 'join' (Concat), which carries none"}},
    {"resize_nearest.onnx",
     kQb3340,
     "Unsupported Block Number=1",
     "node 'up', Resize, index 1",
     {"no block for this layer", "RESIZE"}},
    {"stride2_odd_width.onnx",
     kQb3340,
     "Wrong Width in Convolution Block Number=0",
     "node 'stem', Conv, index 0",
     {"widths in and out of every stride-2 stage must be even", "input width 97",
      "output width 49"}},
    {"wide_input.onnx",
     kQb3340,
     "Unsupported Convolution Function Number=0",
     "node 'wide', Conv, index 0",
     {"at most about 4088 columns", "4100 wide"}},
    {"maxpool_dilations.onnx",
     kQb3340,
     "ERROR: Unsupported dilation in conv layer. Unable to get Node Params. Unable to calculate "
     "tensor dims. LoadEx() error. ",
     "node 'dilated_pool', MaxPool, index 1",
     {"dilations must be 1", "[2, 2]"}},
    {"maxpool_dilations.onnx",
     kQb5590,
     "ERROR: Unsupported dilation in conv layer. Unable to get Node Params. Unable to calculate "
     "tensor dims. LoadEx() error. ",
     "node 'dilated_pool', MaxPool, index 1",
     {"dilations must be 1", "[2, 2]"}},
    {"maxpool_ceil_pads.onnx",
     kQb5590,
     kVersionWarnings +
         "ERROR: Unsupported pad in maxpool layer. Node validation error. Unable to validate "
         "nodes. LoadEx() error. ",
     "node 'ceil_pool', MaxPool, index 1",
     {"lays out 8 windows along the rows: input 16, kernel 3, stride 2, padding 1",
      "the model asks for 9"}},
    {"prelu_one_slope.onnx",
     kQb3340,
     "Wrong size of prelu in convolution block Number=0",
     "node 'conv1', Conv, index 0",
     {"one PRelu slope per channel, 4 here", "has 1 value"}},
    {"concat_output.onnx",
     kQb3340,
     "Wrong is_output in Concat Block Number=2",
     "node 'join', Concat, index 2",
     {"cannot be a network output"}},
    // The block number counts blocks after activations fold; the tail
    // gives the graph's own index.
    {"block_numbers.onnx",
     kQb3340,
     "Wrong is_output in Concat Block Number=3",
     "node 'join', Concat, index 6",
     {"cannot be a network output"}},
    {"add_prelu.onnx",
     kQb3340,
     "Wrong use_relu in Add Block Number=2",
     "node 'sum', Add, index 2",
     {"applies Relu and LeakyRelu", "carries PRelu"}},
    {"unknown_operator.onnx",
     kQb5590,
     "ERROR: Unsupported model layer Erf.Unable to get Node Params. Unable to calculate tensor "
     "dims. LoadEx() error. ",
     "node 'erf', Erf, index 1",
     {"translates no Erf"}},
    {"identity_only.onnx",
     kQb3340,
     "Error MakeTZMemoryImage header total_size = 0",
     "",
     {"no layer is left"}},
    {"identity_only.onnx", kQb5590, "Too few nodes in source model", "", {"no layer is left"}},
    {"maxpool_4x4_stride2.onnx",
     kQb3340,
     "Wrong kernel_size in MaxPooling Block Number=1",
     "node 'wide_pool', MaxPool, index 1",
     {"not 4x4 stride 2x2 padding 0"}},
    {"maxpool_4x4_stride2.onnx",
     kQb5590,
     "ERROR: Node 2 (MAXPOOL): Invalid kernel or stride size value",
     "node 'wide_pool', MaxPool, index 1",
     {"not 4x4 at stride 2x2"}},
    {"shape_arithmetic_resize.onnx",
     kQb5590,
     "ERROR: Node 2 (CONCAT): Invalid input number",
     "node 'sizes', Concat, index 3",
     {"2 to 32 tensors", "this one has 1", "not folded into constants"}},
    // The QB3340's own: its LSTM, its transposed convolution, its memory.
    {"conv_transpose.onnx",
     kQb3340,
     "Unsupported layer ConvTranspose for the QB3340 family",
     "node 'up_conv', ConvTranspose, index 1",
     {"builds no transposed convolution"}},
    {"lstm_input_size_1.onnx",
     kQb3340,
     "Wrong Input For LSTM Block Number=0",
     "node 'steps', LSTM, index 0",
     {"input_size 1 and batch 1", "one vector of its 3 steps", "2 values or more"}},
    {"lstm_after_lstm.onnx",
     kQb3340,
     "Wrong size of weights in LSTM block. Number=1",
     "node 'second', LSTM, index 2",
     {"steps hold 2 values", "4 x 4 x 2 = 32 values, and it holds 64, for steps of 4 values",
      "reads what a block of kind LSTM computes",
      "network input (as it lies or through a Transpose)"}},
    {"conv_squeeze_lstm.onnx",
     kQb3340,
     "Wrong size of weights in LSTM block. Number=2",
     "node 'sequence', LSTM, index 3",
     {"steps hold 1 value,", "for steps of 4 values", "a block of kind Convolution computes"}},
    {"too_big_at_a_block.onnx",
     kQb3340,
     "Model is too big for the engine's memory",
     "node 'widen', Conv, index 0",
     {"the engine's memory, 536866816 bytes", "reaches 524296448 bytes when this block's output",
      "819212608 bytes in all"}},
    {"too_big_results.onnx",
     kQb3340,
     "Model is too big for the engine's memory",
     "",
     {"the whole model does not fit", "two copies of its results (1048584192 bytes)"}},
    {"depthwise.onnx",
     kQb3340,
     "Wrong group in Convolution Block Number=1",
     "node 'depthwise', Conv, index 1",
     {"group must be 1, and it is 4"}},
    {"conv_strides_differ.onnx",
     kQb3340,
     "Wrong stride in Convolution Block Number=0",
     "node 'rows_only', Conv, index 0",
     {"steps alike along width and height", "1 (width) and 2 (height)"}},
    {"avgpool_3x2.onnx",
     kQb3340,
     "Wrong kernel_size in AvgPooling Block Number=1",
     "node 'oblong', AveragePool, index 1",
     {"window must be the same along width and height, and it is 2 and 3"}},
    {"six_outputs.onnx",
     kQb3340,
     "Too many result tensors. Number=5",
     "node 'head5', Conv, index 5",
     {"at most 5 results, and this layer adds 1 to the 5 before it"}},
    {"global_pool_256.onnx",
     kQb3340,
     "Wrong Width in GlobalAveragePooling Block Number=1",
     "node 'average', GlobalAveragePool, index 1",
     {"one slice of 32768 floats", "a 256x256 plane takes 65536"}},
    {"gemm_wide_input.onnx",
     kQb3340,
     "Not enough memory for input data in Dense Layer. Number=1",
     "node 'classify', Gemm, index 2",
     {"must fit 65536 words, and it takes 65792"}},
    {"concat_height.onnx",
     kQb3340,
     "Wrong axis in Concat Block Number=2",
     "node 'stack', Concat, index 2",
     {"joins channels, or the rows of two operands side by side", "joins along the height"}},
    {"lstm_wide_steps.onnx",
     kQb3340,
     "Filters too long in LSTM block. Number=0",
     "node 'wide_steps', LSTM, index 0",
     {"two gate rows of W", "40000 words each, must fit the 65536 words"}},
    // The QB5590's functions.
    {"resize_align_corners.onnx",
     kQb5590,
     "ERROR: Node 2 (RESIZE): Invalid coordinate transformation mode",
     "node 'up', Resize, index 1",
     {"'half_pixel' or 'asymmetric', and this one is 'align_corners'"}},
    {"resize_nearest_ceil.onnx",
     kQb5590,
     "ERROR: Node 2 (RESIZE): Invalid nearest mode",
     "node 'up', Resize, index 1",
     {"with 'asymmetric' ones 'floor'", "this one has 'asymmetric' and 'ceil', factor 2"}},
    {"upsample_linear_3.onnx",
     kQb5590,
     "ERROR: Node 2 (RESIZE): Invalid resize scale factor",
     "node 'up', Upsample, index 1",
     {"a power of 2 for linear", "linear by 3"}},
    {"slice_past_end.onnx",
     kQb5590,
     "ERROR: Node 2 (SLICE): Invalid slice value",
     "node 'cut', Slice, index 1",
     {"1 or more rows", "inside the input's 8", "for 0"}},
    {"average_pool_5_uncounted_pads.onnx",
     kQb5590,
     "ERROR: Node 2 (AVERAGEPOOL): Invalid kernel or stride size value",
     "node 'avg', AveragePool, index 1",
     {"count_include_pad 0", "kernel under 5 or stride 1", "5x5 at stride 5x5"}},
    // Found no room when the buffers were planned, after conversion.
    {"result_beyond_window.onnx",
     kQb5590,
     "Model is too big",
     "node 'big', Conv, index 0",
     {"every result has a buffer", "16 channels, 4096 high, 4096 wide", "needs 2048.0 MiB"}},
    {"concat_rows.onnx",
     kQb5590,
     "ERROR: Node 3 (CONCAT): Row concatenation is not supported in multi-unit mode",
     "node 'stack_rows', Concat, index 2",
     {"joins channels or columns only", "compile single-unit"},
     true},
    {"dense_sum.onnx",
     kQb5590,
     "ERROR: Node 3 (ADD): Dense operand is not supported in multi-unit mode",
     "node 'sum', Add, index 3",
     {"channels are split between the units", "function 1"},
     true},
    // The reader's own, for both families.
    {"resize_cubic.onnx",
     kBothFamilies,
     "ERROR: Unsupported interpolation mode in Resize layer. Unable to get Node Params. Unable to "
     "calculate tensor dims. LoadEx() error. ",
     "node 'up', Resize, index 1",
     {"Resize mode 'cubic': the kit computes 'nearest' and 'linear'"}},
    {"upsample_bilinear.onnx",
     kBothFamilies,
     "ERROR: Unsupported interpolation mode in Upsample layer. Unable to get Node Params. Unable "
     "to calculate tensor dims. LoadEx() error. ",
     "node 'up', Upsample, index 1",
     {"Upsample mode 'bilinear': the kit computes 'nearest' and 'linear'"}},
    {"conv_weights_computed.onnx",
     kBothFamilies,
     "ERROR: Unsupported weights source in Conv layer.Unable to get Node Params. Unable to "
     "calculate tensor dims. LoadEx() error. ",
     "node 'conv_w', Conv, index 1",
     {"weights as a constant (an initializer or a Constant node's output",
      "'w_relu' is computed by the graph"}},
    {"lrn.onnx",
     kBothFamilies,
     "ERROR: Unsupported model layer LRN.Unable to get Node Params. Unable to calculate tensor "
     "dims. LoadEx() error. ",
     "node 'norm', LRN, index 1",
     {"no layer for LRN (local response normalisation)"}},
    {"pad_reflect.onnx",
     kBothFamilies,
     "ERROR: Unsupported model layer Pad.Unable to get Node Params. Unable to calculate tensor "
     "dims. LoadEx() error. ",
     "node 'mirror', Pad, index 0",
     {"zero padding only", "mode 'reflect'"}},
    {"transpose_batch.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Unsupported model layer Transpose.Unable to validate nodes. LoadEx() error. ",
     "node 'swap_batch', Transpose, index 1",
     {"Transpose perm [1, 0, 2, 3]", "a batch axis left first ([0, ...])"}},
    {"reshape_batch.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Unsupported model layer Reshape.Unable to validate nodes. LoadEx() error. ",
     "node 'fold_batch', Reshape, index 1",
     {"Reshape of [1, 4, 8, 8] to [2, 4, 4, 8]", "every axis before the last three must be 1"}},
    {"slice_channels.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Unsupported model layer Slice.Unable to calculate weights. LoadEx() error. ",
     "node 'take_channels', Slice, index 1",
     {"cuts height and width only", "cuts axis 1 from 0 to 2"}},
    {"slice_computed_ends.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Unsupported model layer Slice.Unable to calculate weights. LoadEx() error. ",
     "node 'cut', Slice, index 3",
     {"its ends as integer constants", "'height' is computed by the graph"}},
    {"reduce_mean_channels.onnx",
     kBothFamilies,
     kVersionWarnings + "Unable to calculate local nodes. LoadEx() error. ",
     "node 'mean_of_channels', ReduceMean, index 1",
     {"over the last two axes or the last one", "averages axes [1] of a rank-4 tensor"}},
    {"concat_vectors_axis0.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Unsupported model layer Concat.Unable to calculate weights. LoadEx() error. ",
     "node 'join', Concat, index 3",
     {"join end to end only", "joins them on axis 0"}},
    // Links beyond what the reader's records hold, and a convolution over
    // a tensor of another rank than its weights.
    {"concat_of_33.onnx",
     kBothFamilies,
     "ERROR: Too many input or outputs nodes in graph.Unable to calculate tensor dims. LoadEx() "
     "error. ",
     "node 'join', Concat, index 33",
     {"a layer reads at most 32 operands, and this one reads 33 or more"}},
    {"read_by_33.onnx",
     kBothFamilies,
     "ERROR: Too many input or outputs nodes in graph.Unable to calculate tensor dims. LoadEx() "
     "error. ",
     "node 'shared', Conv, index 0",
     {"read by at most 32 layers, and 33 or more read this one"}},
    {"inputs_33.onnx",
     kBothFamilies,
     "ERROR: Too many input or outputs nodes in graph.Unable to calculate tensor dims. LoadEx() "
     "error. ",
     "",
     {"the whole model: a network reads at most 32 inputs, and input 'x32' is one more"}},
    {"conv_rank_mismatch.onnx",
     kBothFamilies,
     "ERROR: Unsupported model layer Conv. LoadEx() error. ",
     "node 'line_conv', Conv, index 0",
     {"input and weights must be of one rank", "the input has rank 3 and the weights rank 4"}},
    // Transposed convolutions the reader cannot split, and LSTMs of a form
    // the records do not carry.
    {"conv_transpose_3x3.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ConvTranspose3x3  does not  supported yet.decomposeConvTranspose error. Unable to "
         "compose ConvTranspose node. LoadEx() error. ",
     "node 'up3', ConvTranspose, index 0",
     {kSplitForm + "it has a kernel 3x3"}},
    {"conv_transpose_stride1.onnx",
     kBothFamilies,
     kVersionWarnings +
         "decomposeConvTranspose error. Unable to compose ConvTranspose node. LoadEx() error. ",
     "node 'up_step1', ConvTranspose, index 0",
     {kSplitForm + "it has stride 1"}},
    {"conv_transpose_output_padding.onnx",
     kBothFamilies,
     kVersionWarnings + kSplitMisfit,
     "node 'up_grown', ConvTranspose, index 0",
     {kSplitForm + "its output is 17x17 for an input of 8x8"}},
    {"conv_transpose_groups.onnx",
     kBothFamilies,
     kVersionWarnings + kSplitMisfit,
     "node 'up_grouped', ConvTranspose, index 0",
     {kSplitForm + "it has group 2"}},
    {"conv_transpose_shared_operand.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Too many input or outputs nodes in graph.decomposeConvTranspose error. Unable "
         "to compose ConvTranspose node. LoadEx() error. ",
     "node 'up', ConvTranspose, index 32",
     {"two convolutions that both read its operand", "the layer it reads would have 33 readers"}},
    {"lstm_batch_first.onnx",
     kBothFamilies,
     kLstmAttribute,
     "node 'batch_first', LSTM, index 0",
     {"LSTM of the operator's default form", "this one has layout 1"}},
    {"lstm_relu_cell.onnx",
     kBothFamilies,
     kLstmAttribute,
     "node 'relu_cell', LSTM, index 0",
     {"this one has activations ['Sigmoid', 'Relu', 'Tanh']"}},
    {"lstm_short_entry.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: LSTM node sequence_Lens are not all equal.Unable to calculate weights. LoadEx() "
         "error. ",
     "node 'short_entry', LSTM, index 0",
     {"each value of sequence_lens must be its length, 3 steps, and they are [2]"}},
    // The reader reads an LSTM's arrays from float constants only.
    {"lstm_double_weights.onnx",
     kQb3340,
     "Wrong size of weights in LSTM block. Number=0",
     "node 'double_w', LSTM, index 0",
     {"W must hold 4 x 4 x 2 = 32 values, and it holds 32 without the values themselves",
      "constants of float or float16"}},
    // Malformed models, refused before they are translated: the node and
    // what it breaks follow the load error.
    {"conv_stride_zero.onnx",
     kBothFamilies,
     kLoadError,
     "node 'zero_step', Conv, index 1",
     {"strides value 0 is outside 1 to 65536"}},
    {"maxpool_auto_pad_junk.onnx",
     kBothFamilies,
     kLoadError,
     "node 'pool', MaxPool, index 1",
     {"auto_pad 'JUNK' is none of NOTSET, SAME_UPPER, SAME_LOWER, VALID"}},
    {"transpose_perm_repeated.onnx",
     kBothFamilies,
     kLoadError,
     "node 'swap', Transpose, index 1",
     {"perm is no permutation of the axes 0 to 3"}},
    {"transpose_perm_short.onnx",
     kBothFamilies,
     kLoadError,
     "node 'swap', Transpose, index 1",
     {"perm has 3 axes for an input of rank 4"}},
    {"conv_weights_missing.onnx",
     kBothFamilies,
     kLoadError,
     "node 'second', Conv, index 1",
     {"it reads 'w_missing', which is no graph input, initializer or node output"}},
    // onnx's own shape inference: a node with attributes, one without (the
    // second of its operator), and a type found wrong once inferred.
    {"flatten_axis99.onnx",
     kBothFamilies,
     kLoadError,
     "node 'flat', Flatten, index 1",
     {"Invalid value(99) for attribute 'axis'"}},
    {"add_broadcast_mismatch.onnx",
     kBothFamilies,
     kLoadError,
     "node 'sum', Add, index 3",
     {"Incompatible dimensions"}},
    {"relu_declared_int.onnx",
     kBothFamilies,
     kLoadError,
     "node 'act', Relu, index 1",
     {"Inferred elem type differs from existing elem type: (FLOAT) vs (INT32)"}},
    {"sub_constant_node_int.onnx",
     kBothFamilies,
     kVersionWarnings +
         "ERROR: Tensor Proto DataType for weights not FLOAT.Unable to calculate weights. LoadEx() "
         "error. ",
     "node 'minus', Sub, index 2",
     {"type FLOAT or FLOAT16, and 'k' is INT64"}},
    {"relu_two_operands.onnx",
     kBothFamilies,
     kLoadError,
     "node 'act', Relu, index 1",
     {"Node (act) has input size 2 not in range [min=1, max=1]"}},
    {"relu_ir9.onnx",
     kBothFamilies,
     kLoadError + "Your model ir_version is higher than the checker's.",
     "",
     {"the whole model: the kit reads ONNX IR versions up to 8, and this one is 9"}},
    {"darknet_logistic.cfg",
     kQb3340,
     "ERROR: While Parsing the DarkNet CFG File.",
     "section [convolutional] at line 6",
     {"linear, relu and leaky only"}},
    {"darknet_logistic.cfg",
     kQb5590,
     "Fail to load source model",
     "section [convolutional] at line 6",
     {"linear, relu and leaky only"}},
    {"darknet_maxpool_4.cfg",
     kQb3340,
     "Wrong kernel_size in MaxPooling Block Number=1",
     "section [maxpool] at line 13",
     {"not 4x4 stride 2x2"}},
    {"darknet_maxpool_4.cfg",
     kQb5590,
     "ERROR: Node 2 (MAXPOOL): Invalid kernel or stride size value",
     "section [maxpool] at line 13",
     {"not 4x4 at stride 2x2"}},
    {"darknet_shortcut_leaky.cfg",
     kQb3340,
     "ERROR: While Parsing the DarkNet CFG File.",
     "section [shortcut] at line 20",
     {"no activation after the sum (activation=linear), and this one asks for activation=leaky"}},
    {"darknet_shortcut_leaky.cfg",
     kQb5590,
     "Fail to load source model",
     "section [shortcut] at line 20",
     {"no activation after the sum (activation=linear), and this one asks for activation=leaky"}},
    {"darknet_route_3.cfg",
     kQb3340,
     "ERROR: While Parsing the DarkNet CFG File.",
     "section [route] at line 27",
     {"passes on 1 layer or joins 2, and this one names 3"}},
    {"darknet_route_3.cfg",
     kQb5590,
     "Fail to load source model",
     "section [route] at line 27",
     {"passes on 1 layer or joins 2, and this one names 3"}},
    // [net], [upsample] and [reorg] sections the reader cannot carry, as
    // each family reports a configuration it cannot read.
    {"darknet_starts_without_net.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [convolutional] at line 1",
     {"a configuration starts with [net]"}},
    {"darknet_net_twice.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [net] at line 13",
     {"may only be the first section"}},
    {"darknet_upsample_first.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [upsample] at line 6",
     {"enlarges the output of the layer before this section, and it follows [net] directly"}},
    {"darknet_upsample_no_stride.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [upsample] at line 13",
     {"must give its factor in stride="}},
    {"darknet_upsample_stride_negative.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [upsample] at line 13",
     {"a whole factor of 1 or more, and this one has stride=-2"}},
    {"darknet_upsample_scale.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [upsample] at line 13",
     {"as they are (scale=1), and this one has scale=0.5"}},
    {"darknet_upsample_huge.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [upsample] at line 13",
     {"run from 1 to 2147483647, and this section's output width is 8589934592"}},
    {"darknet_reorg_to_nothing.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [reorg] at line 13",
     {"run from 1 to 2147483647, and this section's output width is 0"}},
    {"darknet_reorg_stride0.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [reorg] at line 13",
     {"stride= of 1 or more, and this one has stride=0"}},
    {"darknet_reorg_reverse.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [reorg] at line 13",
     {"without flatten= or reverse=, and this one has reverse=1"}},
    {"darknet_reorg_extra.cfg",
     kBothFamilies,
     kDarkNetParsing,
     "section [reorg] at line 13",
     {"extra= only at stride=1, and this one has extra=4 at stride=2"}},
    // A weights file too short for the configuration.
    {"darknet_weights_header_cut.cfg",
     kBothFamilies,
     kDarkNetWeights,
     "",
     {"the whole model: a weights file starts with a header of 16 or 20 bytes",
      "this one holds 10"}},
    {"darknet_weights_cut.cfg",
     kBothFamilies,
     kDarkNetWeights,
     "section [convolutional] at line 6",
     {"runs out at this section: its weights take 112 floats, and the file holds 111 more"}},
};

// This reads the whole file in binary mode into a string. If the file cannot be opened, the stream
// yields no characters and the result is empty, so a missing .weights file reaches the compiler as
// zero bytes. The extra parentheses keep the declaration from being parsed as a function
// declaration.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// ONNX rows go through the shared helper. DarkNet rows read the configuration and the weights
// here, call the export directly with their sizes narrowed to 32 bits, and fetch the error text
// only on failure, before the model is freed.
Compiled Compile(const Refusal& refusal) {
  const std::filesystem::path path = kModels / refusal.model;
  // The extension check is exact and case-sensitive. A name ending in ".ONNX" would be sent down
  // the DarkNet path.
  if (path.extension() == ".onnx") return CompileOnnxFile(path, refusal.board, refusal.multi_unit);
  const std::string cfg = ReadBytes(path);
  // The extension is replaced on a copy of the path, so "darknet_weights_cut.cfg" is paired with
  // "darknet_weights_cut.weights" in the same directory.
  const std::string weights = ReadBytes(std::filesystem::path(path).replace_extension(".weights"));
  // Both out-parameters start as null and zero. They keep those values unless the export writes
  // them, and FreeModel receives whatever model holds afterwards.
  std::uint32_t* model = nullptr;
  std::uint32_t size = 0;
  Compiled compiled;
  compiled.code = KOVA_COMPILER_CompileDarkNet(
      refusal.multi_unit ? 1 : 0, refusal.board, cfg.data(), static_cast<std::uint32_t>(cfg.size()),
      weights.data(), static_cast<std::uint32_t>(weights.size()), &model, &size);
  // The last error is read only for a failed compile. A successful compile leaves error empty, and
  // the test stops at its first assertion before reading it.
  if (compiled.code != KOVA_COMPILER_RESULT_OK) compiled.error = KOVA_COMPILER_GetLastError();
  // FreeModel runs on every DarkNet path, with the row's board, after the error text has already
  // been copied into compiled.
  KOVA_COMPILER_FreeModel(refusal.board, model);
  return compiled;
}

// This fixture is empty. It exists only to fix the parameter type that TEST_P and
// INSTANTIATE_TEST_SUITE_P need.
class RefusalTable : public testing::TestWithParam<Refusal> {};

// The expected error is text, an opening, origin plus ": ", the rule, then ')'. For
// stride2_odd_width.onnx that is "Wrong Width in Convolution Block Number=0 (node 'stem', Conv,
// index 0: " followed by a rule containing "input width 97" and "output width 49", then ")".
TEST_P(RefusalTable, KeepsItsTextAndThenNamesTheNodeAndTheRule) {
  const Refusal& refusal = GetParam();
  const Compiled compiled = Compile(refusal);
  // This must be an ASSERT: a compile that succeeded has no error text for the framing checks
  // below to read.
  ASSERT_NE(compiled.code, KOVA_COMPILER_RESULT_OK) << refusal.model;
  const std::string& error = compiled.error;
  // When the error is shorter than text, substr returns the whole error, so the comparison fails
  // instead of throwing.
  ASSERT_EQ(error.substr(0, refusal.text.size()), refusal.text) << error;
  // Once the prefix has matched, the error is at least text.size() long, so this substr cannot
  // throw. The tail may be empty, which the next check rejects.
  std::string tail = error.substr(refusal.text.size());
  // One space between the text and the tail, none where the text ends in one.
  const std::string opening = refusal.text.back() == ' ' ? "(" : " (";
  // A tail shorter than the opening compares unequal here. That guarantees the tail is non-empty
  // before back() is read below.
  ASSERT_EQ(tail.substr(0, opening.size()), opening) << error;
  ASSERT_EQ(tail.back(), ')') << error;
  // The opening and the final ')' are stripped, and inner brackets are kept. A tail " (x: y)" of 7
  // characters with a 2-character opening gives substr(2, 4), which is "x: y".
  tail = tail.substr(opening.size(), tail.size() - opening.size() - 1);
  // With an empty origin, rule_start is empty and the comparison below always passes. The rule
  // then starts right after the opening.
  const std::string rule_start = refusal.origin.empty() ? "" : refusal.origin + ": ";
  ASSERT_EQ(tail.substr(0, rule_start.size()), rule_start) << error;
  // Only what follows "origin: " is searched, so a fragment cannot match inside the origin itself.
  const std::string rule = tail.substr(rule_start.size());
  // EXPECT rather than ASSERT lets every missing fragment of one row be reported in a single run.
  for (const std::string& words : refusal.rule)
    EXPECT_NE(rule.find(words), std::string::npos) << rule;
}

// The name is the model's stem, the board suffix and, when set, "_multi_unit". Characters other
// than letters and digits become '_', since gtest accepts only those in parameter names. For
// example, darknet_maxpool_4.cfg on QB5590 gives darknet_maxpool_4_QB5590. Because the extension
// is dropped, an .onnx and a .cfg with one stem would collide.
std::string CaseName(const testing::TestParamInfo<Refusal>& info) {
  std::string name = std::filesystem::path(info.param.model).stem().string();
  // Any board other than kQb3340 is named QB5590. kBothFamilies never reaches this point, because
  // RowsForEachFamily has already replaced it.
  name += info.param.board == kQb3340 ? "_QB3340" : "_QB5590";
  if (info.param.multi_unit) name += "_multi_unit";
  for (char& c : name) {
    // The char is cast to unsigned char because std::isalnum is undefined for negative values
    // other than EOF.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

// The table's rows, a reader's refusal once for each family.
std::vector<Refusal> RowsForEachFamily() {
  // The result keeps the table's order. Each both-families row becomes two rows, QB3340 first and
  // then QB5590.
  std::vector<Refusal> rows;
  for (const Refusal& refusal : kRefusals) {
    // Rows that name one board are copied unchanged, including their text.
    if (refusal.board != kBothFamilies) {
      rows.push_back(refusal);
      continue;
    }
    // The copy takes every field from the table row, so the two families share model, origin, rule
    // and multi_unit and differ only in board and perhaps in text.
    for (const int board : {kQb3340, kQb5590}) {
      rows.push_back(refusal);
      rows.back().board = board;
      // Only QB5590's copies of the two DarkNet reader texts are rewritten. kLoadError rows and
      // ONNX reader texts keep the same text for both families.
      if (board == kQb5590 && (refusal.text == kDarkNetParsing || refusal.text == kDarkNetWeights))
        rows.back().text = kDarkNetLoadFailed;
    }
  }
  // Returned by value. ValuesIn copies the rows when the suite is instantiated.
  return rows;
}

// The full names read Refusals/RefusalTable.KeepsItsTextAndThenNamesTheNodeAndTheRule/ followed by
// a name from CaseName, such as relu_reads_input_QB3340.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTable, testing::ValuesIn(RowsForEachFamily()), CaseName);

}  // namespace
