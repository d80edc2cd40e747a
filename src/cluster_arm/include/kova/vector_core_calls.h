#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kova/ddr.h"
#include "kova/vector_core_params.h"

namespace kova {

// The parameters of one remote call, in the order the kernel reads them.
struct RpcParams {
  std::size_t values[MAX_RPC_PARAMS] = {};
  std::uint32_t count = 0;

  RpcParams(std::initializer_list<std::size_t> list) { Append(list); }
  RpcParams& Append(std::initializer_list<std::size_t> list) {
    for (std::size_t value : list) values[count++] = value;
    return *this;
  }
};

// Posts a remote call whose parameters are in place and returns once the
// core has taken it.
inline void PostCall(ddr::VXUInterproc& core, std::uint32_t function) {
  core.rpc.function = function;
  core.cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

inline void RequestCall(ddr::VXUInterproc& core, std::uint32_t function, const RpcParams& params) {
  for (std::uint32_t i = 0; i < params.count; ++i) core.rpc.params[i] = params.values[i];
  PostCall(core, function);
}

// A call with one of the parameter records both sides share.
template <typename Params>
void RequestCall(ddr::VXUInterproc& core, std::uint32_t function, const Params& params) {
  WriteParams(core.rpc, params);
  PostCall(core, function);
}

// Returns once the core reports the call complete (or meets a barrier).
inline void AwaitCall(ddr::VXUInterproc& core) { core.cpu_vxu_sync.Sync(CPU_SYNC_NUM); }

}  // namespace kova
