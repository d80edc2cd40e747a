#pragma once

// A remote call from a cluster CPU to one of its vector cores: which
// kernel to run and its parameter slots. The cluster program writes it into
// the core's shared record (kova/ddr.h); the core's server reads it.

#include <cstddef>
#include <cstdint>

namespace kova {

inline constexpr std::uint32_t MAX_RPC_PARAMS = 16;

}  // namespace kova

namespace kova::ddr {

struct RPC {
  enum FunctionType : std::uint32_t {
    dummy = 0,
    initialization = 1,
    abs = 2,
    addition = 3,
    average_pooling = 4,
    clip = 5,
    concatenation = 6,
    convolution = 7,
    dense = 8,
    depthwise_convolution = 9,
    global_average_pooling = 10,
    max_pooling = 11,
    multiplication = 12,
    prelu = 13,
    resize_linear_asymmetric = 14,
    resize_linear_half_pixel_2 = 15,
    scale = 16,
    sigmoid = 17,
    slice = 18,
    subtraction = 19,
    collect_pixels = 20,
    exit = 21,
    // One past the last code: a new code takes this number, and this one
    // moves up.
    unknown = 22,
  };

  std::uint32_t function;
  std::uint32_t reserved;
  // Addresses, counts, or float bit patterns in the low 32 bits.
  std::size_t params[MAX_RPC_PARAMS];
};

static_assert(offsetof(RPC, function) == 0);
static_assert(offsetof(RPC, params) == 8);

}  // namespace kova::ddr
