#pragma once

// The parameters of the vector-core calls, as the cluster program writes
// them into a core's RPC record and the core's kernel reads them: one
// record per call, one slot (a size_t) per field.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kova/ddr.h"

namespace kova {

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
// line, `height` lines, line steps in pixels: the abs and sigmoid calls,
// and the resize calls, whose width and height are the source's.
struct StripParams {
  RpcAddress source, destination;
  RpcCount width, height, source_step, destination_step, channels;
};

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

static_assert(offsetof(StripParams, channels) == 6 * sizeof(std::size_t));
static_assert(sizeof(StripParams) == 7 * sizeof(std::size_t));
static_assert(offsetof(ClipParams, min) == 7 * sizeof(std::size_t));
static_assert(offsetof(ClipParams, max) == 8 * sizeof(std::size_t));
static_assert(offsetof(ScaleParams, width) == 4 * sizeof(std::size_t));
static_assert(offsetof(ScaleParams, negative_scale) == 9 * sizeof(std::size_t));
static_assert(sizeof(ScaleParams) == 10 * sizeof(std::size_t));
static_assert(offsetof(PReluParams, width) == 3 * sizeof(std::size_t));
static_assert(sizeof(PReluParams) == 8 * sizeof(std::size_t));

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

static_assert(sizeof(WindowBatchParams) == 7 * sizeof(std::size_t));
static_assert(offsetof(PoolingParams, kernel_width) == 7 * sizeof(std::size_t));
static_assert(offsetof(PoolingParams, negative_scale) == 11 * sizeof(std::size_t));
static_assert(offsetof(DepthwiseConvolutionParams, stride) == 7 * sizeof(std::size_t));
static_assert(offsetof(DepthwiseConvolutionParams, weights) == 9 * sizeof(std::size_t));
static_assert(offsetof(DepthwiseConvolutionParams, second_scratch) == 13 * sizeof(std::size_t));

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

static_assert(offsetof(DenseParams, inputs) == 5 * sizeof(std::size_t));
static_assert(sizeof(DenseParams) == 8 * sizeof(std::size_t));
static_assert(offsetof(GlobalAveragePoolingParams, multiplier) == 6 * sizeof(std::size_t));
static_assert(offsetof(CollectPixelsParams, destination) == 4 * sizeof(std::size_t));
static_assert(sizeof(CollectPixelsParams) == 7 * sizeof(std::size_t));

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

static_assert(offsetof(BinaryParams, first_shape) == 3 * sizeof(std::size_t));
static_assert(offsetof(BinaryParams, second_shape) == 7 * sizeof(std::size_t));
static_assert(offsetof(BinaryParams, destination_step) == 11 * sizeof(std::size_t));
static_assert(offsetof(BinaryParams, bias) == 14 * sizeof(std::size_t));
static_assert(sizeof(BinaryParams) == 15 * sizeof(std::size_t));

// The parameters of a convolution call, the same for all four cores: the
// geometry (see ConvolutionTiling), whether the C banks end with biases,
// and the factor of negative sums.
struct ConvolutionParams {
  RpcCount src_substrate_width, src_channels, dst_width, dst_height, dst_substrate_width, dst_channels,
      kernel_width, kernel_height, stride_width, stride_height;
  RpcCount has_bias;
  RpcFloat negative_scale;
};

static_assert(offsetof(ConvolutionParams, src_substrate_width) == 0 * sizeof(std::size_t));
static_assert(offsetof(ConvolutionParams, stride_height) == 9 * sizeof(std::size_t));
static_assert(offsetof(ConvolutionParams, has_bias) == 10 * sizeof(std::size_t));
static_assert(offsetof(ConvolutionParams, negative_scale) == 11 * sizeof(std::size_t));
static_assert(sizeof(ConvolutionParams) == 12 * sizeof(std::size_t));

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
  static_assert(sizeof(Params) <= MAX_RPC_PARAMS * sizeof(std::size_t));
  Params params;
  std::memcpy(&params, slots, sizeof(Params));
  return params;
}

}  // namespace kova
