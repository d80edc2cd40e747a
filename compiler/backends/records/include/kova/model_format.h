#pragma once

// The compiled QB5590-family model: a ModelHeader with its table of function
// headers, the function headers themselves and their constant data, laid out
// as the board's 32-bit cluster processor lays them out. Every pointer field
// is a union with a u64 so that it takes 8 bytes on the board and on a 64-bit
// host alike; in a model file those u64s hold byte offsets from the start of
// the cluster's DDR window, and a host or cluster program that has placed the
// model may keep its own addresses there.
//
// Shared by the compiler, the runtime and the cluster program (board and
// simulator builds): standard headers only.

#include <cstddef>
#include <cstdint>

namespace kova::ddr {

static_assert(sizeof(void*) <= 8, "address unions hold a pointer in 8 bytes");

enum FunctionType : std::uint32_t {
  initialization = 0,
  abs = 1,
  addition = 2,
  average_pooling = 3,
  clip = 4,
  concatenation = 5,
  convolution = 6,
  dense = 7,
  flatten = 8,
  global_average_pooling = 9,
  max_pooling = 10,
  multiplication = 11,
  reshape = 12,
  resize = 13,
  scale = 14,
  sigmoid = 15,
  slice = 16,
  subtraction = 17,
  transpose = 18,
  unknown = 19,
};

// No header stores it: an activation travels as `relu_multiplier` plus, for
// prelu, the per-channel `prelus` array.
enum ReluType : std::uint32_t {
  no_relu = 0,
  relu = 1,
  leaky_relu = 2,
  prelu = 3,
};

struct FuncHeader {
  static constexpr std::uint32_t MIN_CHANNELS = 1;
  static constexpr std::uint32_t MAX_CHANNELS = 8192;

  std::uint32_t type;  // FunctionType
  std::uint32_t number;
  std::uint32_t input;
  std::uint32_t channels;
  std::uint32_t aligned_channels;
  std::uint32_t substrate_left;
  std::uint32_t substrate_top;
  std::uint32_t substrate_width;
  std::uint32_t substrate_height;
  std::uint32_t side_height;
  std::uint32_t height;
  std::uint32_t side_width;
  std::uint32_t width[4];
  union {
    float* data;
    std::uint64_t data_address;
  };
  union {
    float* substrate;
    std::uint64_t substrate_address;
  };
  // Before planning only the low byte, `is_last`, is meaningful: the node is
  // a declared graph output.
  union {
    float* last;
    std::uint64_t last_address;
    bool is_last;
  };
};

struct InitializationHeader : FuncHeader {};
struct AbsHeader : FuncHeader {};
struct GlobalAveragePoolingHeader : FuncHeader {};
struct ReshapeHeader : FuncHeader {};
struct SigmoidHeader : FuncHeader {};

struct ClipHeader : FuncHeader {
  float min;
  float max;
};

struct FlattenHeader : FuncHeader {
  std::uint32_t cluster_output_channels;
  std::uint32_t cluster_output_aligned_channels;
};

struct ResizeHeader : FuncHeader {
  static constexpr std::uint32_t MODE_NEAREST = 0;
  static constexpr std::uint32_t MODE_LINEAR_ASYMMETRIC = 1;
  static constexpr std::uint32_t MODE_LINEAR_HALF_PIXEL = 2;
  static constexpr std::uint32_t MIN_RESIZE_SCALE_FACTOR = 2;
  static constexpr std::uint32_t MAX_RESIZE_SCALE_FACTOR = 64;

  std::uint32_t scale_factor;
  std::uint32_t mode;
};

struct SliceHeader : FuncHeader {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t src_step_x;
  std::uint32_t src_step_y;
};

struct TransposeHeader : FuncHeader {
  static constexpr std::uint32_t AXES = 3;

  // For output height, width and channels: the input axis taken
  // (0 height, 1 width, 2 channels).
  std::uint32_t transpose[AXES];
  std::uint32_t reserved;
};

struct ScaleHeader : FuncHeader {
  float relu_multiplier;
  std::uint32_t reserved;
  union {
    float* multipliers;
    std::uint64_t multipliers_address;
  };
  union {
    float* adders;
    std::uint64_t adders_address;
  };
};

// Note the order of the three constants: weights, prelus, biases.
struct BinaryFuncHeader : FuncHeader {
  std::uint32_t term;
  std::uint32_t weights_size;
  float relu_multiplier;
  std::uint32_t reserved;
  union {
    float* weights;
    std::uint64_t weights_address;
  };
  union {
    float* prelus;
    std::uint64_t prelus_address;
  };
  union {
    float* biases;
    std::uint64_t biases_address;
  };
};

struct AdditionHeader : BinaryFuncHeader {};
struct SubtractionHeader : BinaryFuncHeader {};
struct MultiplicationHeader : BinaryFuncHeader {};

// Note the order of the three constants: weights, biases, prelus.
struct DenseHeader : FuncHeader {
  std::uint32_t cluster_output_channels;
  std::uint32_t cluster_output_aligned_channels;
  float relu_multiplier;
  std::uint32_t reserved;
  union {
    float* weights;
    std::uint64_t weights_address;
  };
  union {
    float* biases;
    std::uint64_t biases_address;
  };
  union {
    float* prelus;
    std::uint64_t prelus_address;
  };
};

struct ConcatenationHeader : FuncHeader {
  static constexpr std::uint32_t MIN_CONCATENATION_TERMS = 1;
  static constexpr std::uint32_t MAX_CONCATENATION_TERMS = 31;

  std::uint32_t term[MAX_CONCATENATION_TERMS];
  std::uint32_t terms;
  std::uint32_t axis;  // 0 rows, 1 columns, 2 channels
  std::uint32_t reserved;
};

struct KernelFuncHeader : FuncHeader {
  static constexpr std::uint32_t MIN_KERNEL_WIDTH = 1;
  static constexpr std::uint32_t MAX_KERNEL_WIDTH = 13;
  static constexpr std::uint32_t MIN_KERNEL_HEIGHT = 1;
  static constexpr std::uint32_t MAX_KERNEL_HEIGHT = 13;
  static constexpr std::uint32_t MIN_STRIDE_WIDTH = 1;
  static constexpr std::uint32_t MAX_STRIDE_WIDTH = 4;
  static constexpr std::uint32_t MIN_STRIDE_HEIGHT = 1;
  static constexpr std::uint32_t MAX_STRIDE_HEIGHT = 4;

  // The padding a kernel needs around its input, filled before it runs.
  struct Padding {
    struct Area {
      std::uint32_t padding;  // pixels or rows on this side
      std::int32_t offset;    // floats from the input's data to the area
      std::uint32_t height;   // rows
      std::uint32_t width;    // floats per row
    };

    float value;
    std::uint32_t step;  // floats from one input row to the next
    Area left_area;
    Area top_area;
    Area right_area;
    Area bottom_area;
  };

  std::uint32_t kernel_width;
  std::uint32_t kernel_height;
  std::uint32_t stride_width;
  std::uint32_t stride_height;
  std::int32_t input_offset;
  std::int32_t top_seam_height;
  std::int32_t bottom_seam_height;
  float relu_multiplier;
  Padding padding;
};

struct MaxPoolingHeader : KernelFuncHeader {};

struct AveragePoolingHeader : KernelFuncHeader {
  std::uint32_t count_include_pad;
  std::uint32_t reserved;
};

// Note the order of the three constants: weights, biases, prelus.
struct ConvolutionHeader : KernelFuncHeader {
  std::uint32_t is_depthwise;
  std::uint32_t reserved;
  union {
    float* weights;
    std::uint64_t weights_address;
  };
  union {
    float* biases;
    std::uint64_t biases_address;
  };
  union {
    float* prelus;
    std::uint64_t prelus_address;
  };
};

struct TensorsInfo {
  static constexpr std::uint32_t MAX_TENSORS = 8;

  struct TensorInfo {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t depth;
    std::uint32_t reserved;
    std::uint64_t address;
  };

  std::uint32_t number;
  std::uint32_t reserved;
  TensorInfo tensor_info[MAX_TENSORS];
};

struct ModelHeader {
  union FuncHeaderTableItem {
    FuncHeader* item;
    std::uint64_t item_address;
  };

  std::uint32_t crc;
  std::uint32_t functions;  // 0 doubles as the cluster's stop request
  std::uint32_t header_length;
  std::uint32_t total_length;
  std::uint32_t is_memory_overlay;
  std::uint32_t is_multi_unit;
  TensorsInfo input_tensors_info;
  TensorsInfo output_tensors_info;
  // `functions` entries; the record declares the first.
  FuncHeaderTableItem func_header_table[1];
};

// Bytes of the ModelHeader before its function-header table.
inline constexpr std::uint32_t MODEL_HEADER_FIXED_SIZE = 424;

// Bytes of a ModelHeader with its table of `functions` entries.
constexpr std::uint64_t ModelHeaderBytes(std::uint32_t functions) {
  return MODEL_HEADER_FIXED_SIZE +
         std::uint64_t{sizeof(ModelHeader::FuncHeaderTableItem)} * functions;
}

// Derived headers add members after their base's, which makes them
// non-standard-layout; g++ still gives their offsets exactly as the board's
// compiler lays them out, and these checks hold it to that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(TensorsInfo::TensorInfo) == 24);
static_assert(offsetof(TensorsInfo::TensorInfo, width) == 0);
static_assert(offsetof(TensorsInfo::TensorInfo, height) == 4);
static_assert(offsetof(TensorsInfo::TensorInfo, depth) == 8);
static_assert(offsetof(TensorsInfo::TensorInfo, reserved) == 12);
static_assert(offsetof(TensorsInfo::TensorInfo, address) == 16);
static_assert(sizeof(TensorsInfo) == 200);
static_assert(offsetof(TensorsInfo, number) == 0);
static_assert(offsetof(TensorsInfo, reserved) == 4);
static_assert(offsetof(TensorsInfo, tensor_info) == 8);

static_assert(sizeof(ModelHeader::FuncHeaderTableItem) == 8);
static_assert(sizeof(ModelHeader) == 432);
static_assert(offsetof(ModelHeader, crc) == 0);
static_assert(offsetof(ModelHeader, functions) == 4);
static_assert(offsetof(ModelHeader, header_length) == 8);
static_assert(offsetof(ModelHeader, total_length) == 12);
static_assert(offsetof(ModelHeader, is_memory_overlay) == 16);
static_assert(offsetof(ModelHeader, is_multi_unit) == 20);
static_assert(offsetof(ModelHeader, input_tensors_info) == 24);
static_assert(offsetof(ModelHeader, output_tensors_info) == 224);
static_assert(offsetof(ModelHeader, func_header_table) == MODEL_HEADER_FIXED_SIZE);

static_assert(sizeof(FuncHeader) == 88);
static_assert(offsetof(FuncHeader, type) == 0);
static_assert(offsetof(FuncHeader, number) == 4);
static_assert(offsetof(FuncHeader, input) == 8);
static_assert(offsetof(FuncHeader, channels) == 12);
static_assert(offsetof(FuncHeader, aligned_channels) == 16);
static_assert(offsetof(FuncHeader, substrate_left) == 20);
static_assert(offsetof(FuncHeader, substrate_top) == 24);
static_assert(offsetof(FuncHeader, substrate_width) == 28);
static_assert(offsetof(FuncHeader, substrate_height) == 32);
static_assert(offsetof(FuncHeader, side_height) == 36);
static_assert(offsetof(FuncHeader, height) == 40);
static_assert(offsetof(FuncHeader, side_width) == 44);
static_assert(offsetof(FuncHeader, width) == 48);
static_assert(offsetof(FuncHeader, data) == 64);
static_assert(offsetof(FuncHeader, data_address) == 64);
static_assert(offsetof(FuncHeader, substrate) == 72);
static_assert(offsetof(FuncHeader, substrate_address) == 72);
static_assert(offsetof(FuncHeader, last) == 80);
static_assert(offsetof(FuncHeader, last_address) == 80);
static_assert(offsetof(FuncHeader, is_last) == 80);

static_assert(sizeof(InitializationHeader) == 88);
static_assert(sizeof(AbsHeader) == 88);
static_assert(sizeof(GlobalAveragePoolingHeader) == 88);
static_assert(sizeof(ReshapeHeader) == 88);
static_assert(sizeof(SigmoidHeader) == 88);

static_assert(sizeof(ClipHeader) == 96);
static_assert(offsetof(ClipHeader, min) == 88);
static_assert(offsetof(ClipHeader, max) == 92);

static_assert(sizeof(FlattenHeader) == 96);
static_assert(offsetof(FlattenHeader, cluster_output_channels) == 88);
static_assert(offsetof(FlattenHeader, cluster_output_aligned_channels) == 92);

static_assert(sizeof(ResizeHeader) == 96);
static_assert(offsetof(ResizeHeader, scale_factor) == 88);
static_assert(offsetof(ResizeHeader, mode) == 92);

static_assert(sizeof(SliceHeader) == 104);
static_assert(offsetof(SliceHeader, x) == 88);
static_assert(offsetof(SliceHeader, y) == 92);
static_assert(offsetof(SliceHeader, src_step_x) == 96);
static_assert(offsetof(SliceHeader, src_step_y) == 100);

static_assert(sizeof(TransposeHeader) == 104);
static_assert(offsetof(TransposeHeader, transpose) == 88);
static_assert(offsetof(TransposeHeader, reserved) == 100);

static_assert(sizeof(ScaleHeader) == 112);
static_assert(offsetof(ScaleHeader, relu_multiplier) == 88);
static_assert(offsetof(ScaleHeader, reserved) == 92);
static_assert(offsetof(ScaleHeader, multipliers) == 96);
static_assert(offsetof(ScaleHeader, adders) == 104);

static_assert(sizeof(BinaryFuncHeader) == 128);
static_assert(offsetof(BinaryFuncHeader, term) == 88);
static_assert(offsetof(BinaryFuncHeader, weights_size) == 92);
static_assert(offsetof(BinaryFuncHeader, relu_multiplier) == 96);
static_assert(offsetof(BinaryFuncHeader, reserved) == 100);
static_assert(offsetof(BinaryFuncHeader, weights) == 104);
static_assert(offsetof(BinaryFuncHeader, prelus) == 112);
static_assert(offsetof(BinaryFuncHeader, biases) == 120);
static_assert(sizeof(AdditionHeader) == 128);
static_assert(sizeof(SubtractionHeader) == 128);
static_assert(sizeof(MultiplicationHeader) == 128);

static_assert(sizeof(DenseHeader) == 128);
static_assert(offsetof(DenseHeader, cluster_output_channels) == 88);
static_assert(offsetof(DenseHeader, cluster_output_aligned_channels) == 92);
static_assert(offsetof(DenseHeader, relu_multiplier) == 96);
static_assert(offsetof(DenseHeader, reserved) == 100);
static_assert(offsetof(DenseHeader, weights) == 104);
static_assert(offsetof(DenseHeader, biases) == 112);
static_assert(offsetof(DenseHeader, prelus) == 120);

static_assert(sizeof(ConcatenationHeader) == 224);
static_assert(offsetof(ConcatenationHeader, term) == 88);
static_assert(offsetof(ConcatenationHeader, terms) == 212);
static_assert(offsetof(ConcatenationHeader, axis) == 216);
static_assert(offsetof(ConcatenationHeader, reserved) == 220);

static_assert(sizeof(KernelFuncHeader::Padding::Area) == 16);
static_assert(offsetof(KernelFuncHeader::Padding::Area, padding) == 0);
static_assert(offsetof(KernelFuncHeader::Padding::Area, offset) == 4);
static_assert(offsetof(KernelFuncHeader::Padding::Area, height) == 8);
static_assert(offsetof(KernelFuncHeader::Padding::Area, width) == 12);
static_assert(sizeof(KernelFuncHeader::Padding) == 72);
static_assert(offsetof(KernelFuncHeader::Padding, value) == 0);
static_assert(offsetof(KernelFuncHeader::Padding, step) == 4);
static_assert(offsetof(KernelFuncHeader::Padding, left_area) == 8);
static_assert(offsetof(KernelFuncHeader::Padding, top_area) == 24);
static_assert(offsetof(KernelFuncHeader::Padding, right_area) == 40);
static_assert(offsetof(KernelFuncHeader::Padding, bottom_area) == 56);

static_assert(sizeof(KernelFuncHeader) == 192);
static_assert(offsetof(KernelFuncHeader, kernel_width) == 88);
static_assert(offsetof(KernelFuncHeader, kernel_height) == 92);
static_assert(offsetof(KernelFuncHeader, stride_width) == 96);
static_assert(offsetof(KernelFuncHeader, stride_height) == 100);
static_assert(offsetof(KernelFuncHeader, input_offset) == 104);
static_assert(offsetof(KernelFuncHeader, top_seam_height) == 108);
static_assert(offsetof(KernelFuncHeader, bottom_seam_height) == 112);
static_assert(offsetof(KernelFuncHeader, relu_multiplier) == 116);
static_assert(offsetof(KernelFuncHeader, padding) == 120);

static_assert(sizeof(MaxPoolingHeader) == 192);

static_assert(sizeof(AveragePoolingHeader) == 200);
static_assert(offsetof(AveragePoolingHeader, count_include_pad) == 192);
static_assert(offsetof(AveragePoolingHeader, reserved) == 196);

static_assert(sizeof(ConvolutionHeader) == 224);
static_assert(offsetof(ConvolutionHeader, is_depthwise) == 192);
static_assert(offsetof(ConvolutionHeader, reserved) == 196);
static_assert(offsetof(ConvolutionHeader, weights) == 200);
static_assert(offsetof(ConvolutionHeader, biases) == 208);
static_assert(offsetof(ConvolutionHeader, prelus) == 216);

#pragma GCC diagnostic pop

}  // namespace kova::ddr
