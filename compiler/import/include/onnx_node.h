#pragma once

// The fixed records through which the model reader hands an imported network
// to the compiler back-ends: one 1056-byte onnx_node per layer and one
// 388-byte network_info for the network inputs. Both cross the reader's
// interface as byte copies, so their layouts are fixed exactly.

#include <cfloat>
#include <cstddef>
#include <cstdint>

enum layer_type : std::int32_t {
  UNKNOWN = 0,
  CONV = 1,
  DENSE = 2,
  RELU = 3,
  CONCAT = 4,
  MAXPOOL = 5,
  AVERAGEPOOL = 6,
  GLOBALAVERAGEPOOL = 7,
  DROPOUT = 8,
  ADD = 9,
  SUB = 10,
  RESHAPE = 11,
  SOFTMAX = 12,
  LRN = 13,
  BATCH_NORM = 14,
  UPSAMPLE = 15,
  REORG = 16,
  ADD_CONST = 17,
  MUL_CONST = 18,
  UNSQUEEZE = 19,
  CAST = 20,
  TRANSPOSE = 21,
  SQUEEZE = 22,
  LSTM = 23,
  SCALE = 24,
  MATMUL = 25,
  PAD = 26,
  MUL = 27,
  TYPE_DIV = 28,
  DIV_CONST = 29,
  SUB_CONST = 30,
  SLICE = 31,
  CONV_TRANSPOSE = 32,
  ABS = 33,
  SIGMOID = 34,
  FLATTEN = 35,
  SHAPE = 36,
  ARGMAX = 37,
  ARGMIN = 38,
  RESIZE = 39,
  EXP = 40,
  SQRT = 41,
  RECIPROCAL = 42,
  CEIL = 43,
  FLOOR = 44,
  NEG = 45,
  CLIP = 46,
  LOG = 47,
  POW = 48,
};

// Scoped: its RELU would clash with layer_type's.
enum class activation_type : std::int32_t {
  NONE = 0,
  RELU = 1,
  LEAKY_RELU = 2,
  PRELU = 3,
  RELU6 = 4,
};

enum onnx_reader_result : std::int32_t {
  READER_OK = 0,
  READER_INVALID_ARGUMENT = 1,
  READER_MODEL_ERROR = 2,
  READER_NO_MEMORY = 3,
};

// The reader keeps records in three lists, one after the other:
//
// - Work list: one record per graph node that computes something (Constant
//   nodes and nodes without an operator have none), in graph order; `index`
//   is the work position. `inputs` holds the work positions of the records
//   whose results it reads and `network_inputs` the ordinals of the network
//   inputs it reads (graph input order, as in network_info); `sources` has
//   one entry per data operand in operand order, 1 for a record (the next
//   entry of `inputs`) and 0 for a network input (the next entry of
//   `network_inputs`). `outputs` holds the work positions of its readers,
//   one entry per operand read. Constants are no links, and an Identity is
//   linked past. `keep` 0 marks a record that the merge folded away.
// - Validated list: the work records the compilers translate, in work
//   order, linked past every dropped record; `index`, `inputs` and
//   `outputs` are validated positions, and each `sources` entry is the
//   validated position of a record or the complement (~ordinal, negative)
//   of a network input. A dense layer keeps only its first source.
// - Final list, handed out by GetNode: the validated list with each kept
//   Reshape expanded into the records that order its values; `index`,
//   `inputs`, `outputs` and `sources` are final positions, network inputs
//   still their complement in `sources`.
struct onnx_node {
  std::int32_t label_dim = 0;
  std::int32_t number_of_boxes = 0;
  std::int32_t nnet_type = 0;
  std::int32_t type = UNKNOWN;
  std::int32_t index = 0;
  std::int32_t inputs_number = 0;
  std::int32_t outputs_number = 0;
  std::int32_t is_output = 0;
  std::int32_t inputs[32] = {};
  std::int32_t outputs[32] = {};
  std::int32_t network_inputs_number = 0;
  std::int32_t network_inputs[32] = {};
  std::int32_t sources_number = 0;
  std::int32_t sources[32] = {};
  std::int32_t input_width = 0;
  std::int32_t input_height = 0;
  std::int32_t output_width = 0;
  std::int32_t output_height = 0;
  std::int32_t output_channels = 0;
  std::int32_t input_channels = 0;
  std::int32_t kernel_height = 0;
  std::int32_t kernel_width = 0;
  std::int32_t stride_height = 0;
  std::int32_t stride_width = 0;
  std::int32_t pad_top = 0;
  std::int32_t pad_left = 0;
  std::int32_t activation = 0;  // activation_type
  float activation_alpha = 0.01f;
  std::int32_t bias_present = 0;
  std::int32_t axis = 0;
  std::int32_t reorg_stride = 0;
  std::int32_t pad_end = 0;
  std::int32_t group = 0;
  std::int32_t keepdims = 0;
  std::int32_t select_last_index = 0;
  std::int32_t reserved_636 = 0;
  float bn_epsilon = 0.00001f;
  std::int32_t reserved_644[3] = {};
  const float* weights = nullptr;
  const float* bias = nullptr;
  std::int32_t weights_number = 0;
  std::int32_t bias_number = 0;
  const float* bn_scale = nullptr;
  const float* bn_bias = nullptr;
  const float* bn_mean = nullptr;
  const float* bn_variance = nullptr;
  std::int32_t bn_number = 0;
  std::int32_t keep = 0;
  std::int32_t lstm_direction = 0;
  std::int32_t lstm_hidden_size = 0;
  const float* lstm_w = nullptr;
  const float* lstm_r = nullptr;
  const float* lstm_b = nullptr;
  const void* lstm_sequence_lens = nullptr;  // integer data
  const float* lstm_initial_h = nullptr;
  const float* lstm_initial_c = nullptr;
  const float* lstm_p = nullptr;
  std::int32_t lstm_w_number = 0;
  std::int32_t lstm_r_number = 0;
  std::int32_t lstm_b_number = 0;
  std::int32_t lstm_sequence_lens_number = 0;
  std::int32_t lstm_initial_h_number = 0;
  std::int32_t lstm_initial_c_number = 0;
  std::int32_t lstm_p_number = 0;
  std::int32_t lstm_input_dims[3] = {};
  std::int32_t lstm_outputs_used[3] = {};
  std::int32_t reserved_836 = 0;
  const float* prelu_slope = nullptr;
  std::int32_t prelu_slope_number = 0;
  std::int32_t transpose_perm_number = 0;
  std::int32_t transpose_perm[5] = {};
  std::int32_t slice_starts_number = 0;
  std::int32_t slice_start_h = 0;
  std::int32_t slice_start_w = 0;
  std::int32_t slice_end_h = 0;
  std::int32_t slice_end_w = 0;
  std::int32_t slice_on_height = 0;
  std::int32_t slice_on_width = 0;
  std::int32_t slice_step_h = 0;
  std::int32_t slice_step_w = 0;
  std::int32_t slice_out_height = 0;
  std::int32_t slice_out_width = 0;
  std::int32_t transpose_weights = 0;
  std::int32_t shape_number = 0;
  std::int32_t shape[5] = {};
  std::int32_t count_include_pad = 0;
  std::int32_t scale = 0;
  std::int32_t upsample_mode = 0;
  float clip_min = -FLT_MAX;
  float clip_max = FLT_MAX;
  std::int32_t cast_to = 0;
  std::int32_t reserved_972 = 0;
  const float* resize_roi = nullptr;
  const float* resize_scales = nullptr;
  const void* resize_sizes = nullptr;  // integer data
  std::int32_t resize_roi_number = 0;
  std::int32_t resize_scales_number = 0;
  std::int32_t resize_sizes_number = 0;
  std::int32_t resize_mode = 0;
  std::int32_t nearest_mode = 0;
  std::int32_t coordinate_transformation_mode = 0;
  std::int32_t exclude_outside = 0;
  std::int32_t resize_height = 0;
  std::int32_t resize_width = 0;
  std::int32_t reserved_1036 = 0;
  const char* output_name = nullptr;
  // Non-zero when the graph declares output_name as an output; for an LSTM
  // one bit per output it declares (1 Y, 2 Y_h, 4 Y_c).
  std::int32_t is_graph_output = 0;
  std::int32_t reserved_1052 = 0;
};

// A default-constructed onnx_node is the record template.
static_assert(sizeof(void*) == 8, "pointer fields take two 32-bit slots");
static_assert(sizeof(onnx_node) == 1056);
static_assert(offsetof(onnx_node, type) == 12);
static_assert(offsetof(onnx_node, is_output) == 28);
static_assert(offsetof(onnx_node, inputs) == 32);
static_assert(offsetof(onnx_node, outputs) == 160);
static_assert(offsetof(onnx_node, network_inputs_number) == 288);
static_assert(offsetof(onnx_node, network_inputs) == 292);
static_assert(offsetof(onnx_node, sources_number) == 420);
static_assert(offsetof(onnx_node, sources) == 424);
static_assert(offsetof(onnx_node, input_width) == 552);
static_assert(offsetof(onnx_node, input_channels) == 572);
static_assert(offsetof(onnx_node, kernel_height) == 576);
static_assert(offsetof(onnx_node, pad_left) == 596);
static_assert(offsetof(onnx_node, activation) == 600);
static_assert(offsetof(onnx_node, activation_alpha) == 604);
static_assert(offsetof(onnx_node, axis) == 612);
static_assert(offsetof(onnx_node, pad_end) == 620);
static_assert(offsetof(onnx_node, group) == 624);
static_assert(offsetof(onnx_node, select_last_index) == 632);
static_assert(offsetof(onnx_node, bn_epsilon) == 640);
static_assert(offsetof(onnx_node, weights) == 656);
static_assert(offsetof(onnx_node, bias) == 664);
static_assert(offsetof(onnx_node, weights_number) == 672);
static_assert(offsetof(onnx_node, bias_number) == 676);
static_assert(offsetof(onnx_node, bn_scale) == 680);
static_assert(offsetof(onnx_node, bn_variance) == 704);
static_assert(offsetof(onnx_node, bn_number) == 712);
static_assert(offsetof(onnx_node, keep) == 716);
static_assert(offsetof(onnx_node, lstm_direction) == 720);
static_assert(offsetof(onnx_node, lstm_w) == 728);
static_assert(offsetof(onnx_node, lstm_p) == 776);
static_assert(offsetof(onnx_node, lstm_w_number) == 784);
static_assert(offsetof(onnx_node, lstm_p_number) == 808);
static_assert(offsetof(onnx_node, lstm_input_dims) == 812);
static_assert(offsetof(onnx_node, lstm_outputs_used) == 824);
static_assert(offsetof(onnx_node, prelu_slope) == 840);
static_assert(offsetof(onnx_node, prelu_slope_number) == 848);
static_assert(offsetof(onnx_node, transpose_perm_number) == 852);
static_assert(offsetof(onnx_node, transpose_perm) == 856);
static_assert(offsetof(onnx_node, slice_starts_number) == 876);
static_assert(offsetof(onnx_node, slice_out_width) == 916);
static_assert(offsetof(onnx_node, transpose_weights) == 920);
static_assert(offsetof(onnx_node, shape_number) == 924);
static_assert(offsetof(onnx_node, shape) == 928);
static_assert(offsetof(onnx_node, count_include_pad) == 948);
static_assert(offsetof(onnx_node, scale) == 952);
static_assert(offsetof(onnx_node, upsample_mode) == 956);
static_assert(offsetof(onnx_node, clip_min) == 960);
static_assert(offsetof(onnx_node, clip_max) == 964);
static_assert(offsetof(onnx_node, cast_to) == 968);
static_assert(offsetof(onnx_node, resize_roi) == 976);
static_assert(offsetof(onnx_node, resize_sizes) == 992);
static_assert(offsetof(onnx_node, resize_roi_number) == 1000);
static_assert(offsetof(onnx_node, resize_mode) == 1012);
static_assert(offsetof(onnx_node, coordinate_transformation_mode) == 1020);
static_assert(offsetof(onnx_node, resize_width) == 1032);
static_assert(offsetof(onnx_node, output_name) == 1040);
static_assert(offsetof(onnx_node, is_graph_output) == 1048);

struct network_input_shape {
  std::int32_t channels;
  std::int32_t height;
  std::int32_t width;
};

struct network_info {
  std::int32_t input_count;
  network_input_shape inputs[32];
};

static_assert(sizeof(network_info) == 388);
static_assert(offsetof(network_info, inputs) == 4);
