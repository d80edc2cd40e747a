#pragma once

// The parameters of the vector-core calls, as the cluster program writes
// them into a core's RPC record and the core's kernel reads them: one
// record per call, one slot (a size_t) per field.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kova/memory_map.h"
#include "kova/rpc.h"

namespace kova {

// The bytes of n slots: where a field lies, and how large a record is.
constexpr std::size_t Slots(std::size_t n) { return n * sizeof(std::size_t); }

// A count in one slot.
struct RpcCount {
  std::size_t slot = 0;
  RpcCount() = default;
  RpcCount(std::uint32_t value) : slot(value) {}
  std::uint32_t Value() const { return static_cast<std::uint32_t>(slot); }
};

// A float's bit pattern in the low 32 bits of a slot.
struct RpcFloat {
  std::size_t slot = 0;
  RpcFloat() = default;
  RpcFloat(float value) : slot(std::bit_cast<std::uint32_t>(value)) {}
  float Value() const { return std::bit_cast<float>(static_cast<std::uint32_t>(slot)); }
};

// An address in one slot. Addresses are word addresses: the low two bits
// carry nothing. An absent optional address is 0.
struct RpcAddress {
  std::size_t slot = 0;
  RpcAddress() = default;
  RpcAddress(const void* address) : slot(reinterpret_cast<std::size_t>(address)) {}
  float* Value() const { return reinterpret_cast<float*>(slot & ~static_cast<std::size_t>(3)); }
};

// A vertical strip of a tensor, `width` pixels of `channels` floats per
// line, `height` lines, line steps in pixels: the calls of the kinds whose
// row runs them over strips (kova/function_kinds.h), and the resize calls,
// whose width and height are the source's.
struct StripParams {
  RpcAddress source, destination;
  RpcCount width, height, source_step, destination_step, channels;
};

// A strip record as a kernel walks it: the addresses, the sizes, and the
// line lengths in floats rather than in pixels.
struct StripView {
  const float* source = nullptr;
  float* destination = nullptr;
  std::uint32_t width = 0, height = 0, channels = 0;
  std::size_t source_line = 0, destination_line = 0;
};

// Unpacks any record with a strip's fields: StripParams, ScaleParams,
// PReluParams, and GlobalAveragePoolingParams, whose destination is one
// pixel and so has no lines.
template <typename Record>
StripView StripViewOf(const Record& record) {
  StripView view{record.source.Value(), record.destination.Value(), record.width.Value(),
                 record.height.Value(), record.channels.Value()};
  view.source_line = std::size_t{record.source_step.Value()} * view.channels;
  if constexpr (requires { record.destination_step; }) {
    view.destination_line = std::size_t{record.destination_step.Value()} * view.channels;
  }
  return view;
}

struct ClipParams {
  StripParams strip;
  RpcFloat min, max;
};

// Per channel: value times multiplier plus adder, negatives times
// negative_scale.
struct ScaleParams {
  RpcAddress source, destination, multipliers, adders;
  RpcCount width, height, source_step, destination_step, channels;
  RpcFloat negative_scale;
};

// Negatives of channel c times slopes[c].
struct PReluParams {
  RpcAddress source, destination, slopes;
  RpcCount width, height, source_step, destination_step, channels;
};

static_assert(offsetof(StripParams, channels) == Slots(6));
static_assert(sizeof(StripParams) == Slots(7));
static_assert(offsetof(ClipParams, min) == Slots(7));
static_assert(offsetof(ClipParams, max) == Slots(8));
static_assert(offsetof(ScaleParams, width) == Slots(4));
static_assert(offsetof(ScaleParams, negative_scale) == Slots(9));
static_assert(sizeof(ScaleParams) == Slots(10));
static_assert(offsetof(PReluParams, width) == Slots(3));
static_assert(sizeof(PReluParams) == Slots(8));

// One batch of output lines of a core's strip of a window operation: from
// `source`, lines `source_step` pixels apart, `lines` lines of `width`
// pixels to `destination`, lines `destination_step` pixels apart.
struct WindowBatchParams {
  RpcAddress source, destination;
  RpcCount source_step, channels, width, lines, destination_step;
};

struct PoolingParams {
  WindowBatchParams batch;
  RpcCount kernel_width, kernel_height, stride_width, stride_height;
  RpcFloat negative_scale;
};

// A 3 x 3 depthwise convolution; weights are 9 pixels of `channels` floats,
// biases and slopes may be absent. The two scratch banks are the board's.
struct DepthwiseConvolutionParams {
  WindowBatchParams batch;
  RpcCount stride;
  RpcFloat negative_scale;
  RpcAddress weights, biases, slopes, first_scratch, second_scratch;
};

static_assert(sizeof(WindowBatchParams) == Slots(7));
static_assert(offsetof(PoolingParams, kernel_width) == Slots(7));
static_assert(offsetof(PoolingParams, negative_scale) == Slots(11));
static_assert(offsetof(DepthwiseConvolutionParams, stride) == Slots(7));
static_assert(offsetof(DepthwiseConvolutionParams, weights) == Slots(9));
static_assert(offsetof(DepthwiseConvolutionParams, second_scratch) == Slots(13));

// Weights are stored input by input, max(outputs, MIN_DENSE_FILTERS)
// floats each; biases and slopes may be absent.
struct DenseParams {
  RpcAddress input, output, weights, biases, slopes;
  RpcCount inputs, outputs;
  RpcFloat negative_scale;
};

// The channels' sums over a strip of `width` pixels by `height` lines,
// times `multiplier`.
struct GlobalAveragePoolingParams {
  RpcAddress source, destination;
  RpcCount width, height, source_step, channels;
  RpcFloat multiplier;
};

// The sum of up to four pixels of `count` floats, one per core or one per
// cluster (absent sources are 0), times `multiplier`. The destination may
// be the first source.
struct CollectPixelsParams {
  static constexpr std::uint32_t MAX_SOURCES = 4;
  static_assert(MAX_SOURCES == VXU_IN_CLUSTER && MAX_SOURCES == CLUSTERS);
  RpcAddress sources[MAX_SOURCES];
  RpcAddress destination;
  RpcCount count;
  RpcFloat multiplier;
};

static_assert(offsetof(DenseParams, inputs) == Slots(5));
static_assert(sizeof(DenseParams) == Slots(8));
static_assert(offsetof(GlobalAveragePoolingParams, multiplier) == Slots(6));
static_assert(offsetof(CollectPixelsParams, destination) == Slots(4));
static_assert(sizeof(CollectPixelsParams) == Slots(7));

// One operand of an element-wise binary call: `width` pixels of `channels`
// floats by `height` lines, lines `step` pixels apart. A scalar or a pixel
// is broadcast over the other operand.
struct OperandShape {
  RpcCount width, height, channels, step;
};

// Addition, subtraction or multiplication; slopes and bias may be absent.
struct BinaryParams {
  RpcAddress first, second, destination;
  OperandShape first_shape, second_shape;
  RpcCount destination_step;
  RpcAddress slopes;
  RpcFloat negative_scale;
  RpcAddress bias;
};

static_assert(offsetof(BinaryParams, first_shape) == Slots(3));
static_assert(offsetof(BinaryParams, second_shape) == Slots(7));
static_assert(offsetof(BinaryParams, destination_step) == Slots(11));
static_assert(offsetof(BinaryParams, bias) == Slots(14));
static_assert(sizeof(BinaryParams) == Slots(15));

// The parameters of a convolution call, the same for all four cores: the
// geometry (see ConvolutionTiling), whether the C banks end with biases,
// and the factor of negative sums.
struct ConvolutionParams {
  RpcCount src_substrate_width, src_channels, dst_width, dst_height, dst_substrate_width,
      dst_channels, kernel_width, kernel_height, stride_width, stride_height;
  RpcCount has_bias;
  RpcFloat negative_scale;
};

static_assert(offsetof(ConvolutionParams, src_substrate_width) == Slots(0));
static_assert(offsetof(ConvolutionParams, stride_height) == Slots(9));
static_assert(offsetof(ConvolutionParams, has_bias) == Slots(10));
static_assert(offsetof(ConvolutionParams, negative_scale) == Slots(11));
static_assert(sizeof(ConvolutionParams) == Slots(12));

// Writes a call's parameters into the record's slots.
template <typename Params>
void WriteParams(ddr::RPC& rpc, const Params& params) {
  static_assert(sizeof(Params) <= sizeof(rpc.params) && sizeof(Params) % sizeof(std::size_t) == 0);
  static_assert(std::is_trivially_copyable_v<Params>);
  std::memcpy(rpc.params, &params, sizeof(Params));
}

// Reads them back on the core's side.
template <typename Params>
Params ReadParams(const std::size_t* slots) {
  static_assert(sizeof(Params) <= Slots(MAX_RPC_PARAMS));
  static_assert(std::is_trivially_copyable_v<Params>);
  Params params;
  // The records' fields have default values, which makes them non-trivial
  // to construct but still plain bytes to copy.
  std::memcpy(static_cast<void*>(&params), slots, sizeof(Params));
  return params;
}

}  // namespace kova
