#pragma once

#include <cstdint>

#include "kova/ddr.h"
#include "kova/vector_core_params.h"

namespace kova {

// Posts a remote call with one of the parameter records of
// vector_core_params.h and returns once the core has taken it.
template <typename Params>
void RequestCall(ddr::VXUInterproc& core, std::uint32_t function, const Params& params) {
  WriteParams(core.rpc, params);
  core.rpc.function = function;
  core.cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

// Returns once the core reports the call complete (or meets a barrier).
inline void AwaitCall(ddr::VXUInterproc& core) { core.cpu_vxu_sync.Sync(CPU_SYNC_NUM); }

}  // namespace kova
