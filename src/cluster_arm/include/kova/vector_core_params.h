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
