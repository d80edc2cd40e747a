#pragma once

// Records shared between the host, the cluster CPUs and the vector cores.
// Their layouts are the board's: the host reaches the same bytes through
// the board access library.

#include <cstddef>
#include <cstdint>

#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/rpc.h"
#include "kova/sync.h"

namespace kova {

// Party numbers of the two-party barriers.
inline constexpr std::uint32_t HOST_SYNC_NUM = 0;
inline constexpr std::uint32_t ARM_SYNC_NUM = 1;
inline constexpr std::uint32_t CPU_SYNC_NUM = 0;
inline constexpr std::uint32_t VXU_SYNC_NUM = 1;

inline constexpr std::uint32_t DEBUG_BUFFER_SIZE = 1024;

}  // namespace kova

namespace kova {
class ConvolutionSteps;
}  // namespace kova

namespace kova::ddr {

// A vector core's part of one convolution step (kova/convolution_steps.h),
// run on the core's object by whichever thread of its cluster takes it.
using ConvolutionPart = void (*)(void* core, ConvolutionSteps& steps, std::uint32_t step);

// At the first byte of each vector core's bank 0.
struct VXUInterproc {
  // Where the convolution step in the core's A/B bank pair 0 or 1 already
  // lies laid out (the cluster's kept weight columns, every core's rows in
  // one run), for the cores to read in place of the B banks; null when the
  // step's columns are in the B banks.
  const float* step_columns[2];
  // The cluster's shared convolution steps and the steps of the call the
  // core is given (the CPU sets them), and the core's side of a step with
  // the object it runs on (the core publishes them before it first meets
  // the CPU), so that another thread of the cluster can run the core's part.
  ConvolutionSteps* convolution_steps;
  std::uint32_t convolution_first_step;
  std::uint32_t convolution_step_count;
  ConvolutionPart convolution_part;
  void* core_object;
  std::uint64_t reserved[2];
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
