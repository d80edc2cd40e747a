#pragma once

#include <cstdint>

#include "kova/ddr.h"
#include "kova/vector_core_params.h"

namespace kova {

// Waits until the core has reported its last call, where the CPU released
// it without waiting (ReleaseCall): only then may its record be written.
inline void AwaitReport(ddr::VXUInterproc& core) { core.cpu_vxu_sync.AwaitOthers(CPU_SYNC_NUM); }

// Posts a remote call with one of the parameter records of
// vector_core_params.h and returns once the core has taken it.
template <typename Params>
void RequestCall(ddr::VXUInterproc& core, std::uint32_t function, const Params& params) {
  AwaitReport(core);
  WriteParams(core.rpc, params);
  core.rpc.function = function;
  core.cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

// Returns once the core reports the call complete.
inline void AwaitCall(ddr::VXUInterproc& core) { core.cpu_vxu_sync.Sync(CPU_SYNC_NUM); }

// Ends a call whose work the CPU knows finished, without waiting for the
// core's report of it.
inline void ReleaseCall(ddr::VXUInterproc& core) { core.cpu_vxu_sync.Arrive(CPU_SYNC_NUM); }

// Whether the core has reported its last call and waits for the next, so
// a request passes at once.
inline bool AwaitsRequest(ddr::VXUInterproc& core) {
  return core.cpu_vxu_sync.OthersArrived(CPU_SYNC_NUM);
}

}  // namespace kova
