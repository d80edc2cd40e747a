#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kova/ddr.h"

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

// Posts a remote call and returns once the core has taken it.
inline void RequestCall(ddr::VXUInterproc& core, std::uint32_t function, const RpcParams& params) {
  for (std::uint32_t i = 0; i < params.count; ++i) core.rpc.params[i] = params.values[i];
  core.rpc.function = function;
  core.cpu_vxu_sync.Sync(CPU_SYNC_NUM);
}

// Returns once the core reports the call complete (or meets a barrier).
inline void AwaitCall(ddr::VXUInterproc& core) { core.cpu_vxu_sync.Sync(CPU_SYNC_NUM); }

}  // namespace kova
