#pragma once

// Records shared between the host, the cluster CPUs and the vector cores.
// Their layouts are the board's: the host reaches the same bytes through
// the board access library.

#include <cstddef>
#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/sync.h"

namespace kova {

// Party numbers of the two-party barriers.
inline constexpr std::uint32_t HOST_SYNC_NUM = 0;
inline constexpr std::uint32_t ARM_SYNC_NUM = 1;
inline constexpr std::uint32_t CPU_SYNC_NUM = 0;
inline constexpr std::uint32_t VXU_SYNC_NUM = 1;

inline constexpr std::uint32_t DEBUG_BUFFER_SIZE = 1024;
inline constexpr std::uint32_t MAX_RPC_PARAMS = 16;

}  // namespace kova

namespace kova::ddr {

// A remote call from the cluster CPU to one of its vector cores.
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
  };

  std::uint32_t function;
  std::uint32_t reserved;
  // Addresses, counts, or float bit patterns in the low 32 bits.
  std::size_t params[MAX_RPC_PARAMS];
};

// At the first byte of each vector core's bank 0.
struct VXUInterproc {
  // Where the convolution step in the core's A/B bank pair 0 or 1 already
  // lies laid out (the cluster's kept weight columns, every core's rows in
  // one run), for the cores to read in place of the B banks; null when the
  // step's columns are in the B banks.
  const float* step_columns[2];
  std::uint64_t reserved[6];
  GroupSync<2> cpu_vxu_sync;
  RPC rpc;
};

static_assert(offsetof(VXUInterproc, cpu_vxu_sync) == 64);
static_assert(offsetof(VXUInterproc, rpc) == 88);
static_assert(offsetof(VXUInterproc, rpc) + offsetof(RPC, function) == 88);
// size_t is 8 bytes on the host (4 on the board, where the record is 160).
static_assert(offsetof(VXUInterproc, rpc) + offsetof(RPC, params) == 96);
static_assert(sizeof(VXUInterproc) == 224);

// One per cluster, at the start of its DDR window.
struct CPUInterproc {
  GroupSync<2> host_cpu_sync;
  GroupSync<4> cpus_sync;  // only cluster 0's record is used
  double fps;
  std::uint32_t is_busy;
  std::uint32_t reserved;
  std::uint32_t debug[DEBUG_BUFFER_SIZE];
  ModelHeader model_header;
};

static_assert(offsetof(CPUInterproc, host_cpu_sync) == 0);
static_assert(offsetof(CPUInterproc, cpus_sync) == 24);
static_assert(offsetof(CPUInterproc, fps) == 48);
static_assert(offsetof(CPUInterproc, is_busy) == 56);
static_assert(offsetof(CPUInterproc, reserved) == 60);
static_assert(offsetof(CPUInterproc, debug) == 64);
static_assert(offsetof(CPUInterproc, model_header) == MODEL_HEADER_OFFSET);
static_assert(sizeof(CPUInterproc) == 4592);

}  // namespace kova::ddr
