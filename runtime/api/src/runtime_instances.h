#pragma once

// The runtime instances by the handles their clients hold, and the way every
// export reaches one. A client may call into one handle from several threads
// at once, or destroy it while another call on it runs: calls on one
// instance take turns, and an instance stays alive until the last call that
// found it has ended.

#include <cstdint>
#include <memory>
#include <mutex>

#include "c_kova.h"
#include "exception_result.h"
#include "kova.h"
#include "kova/handle_registry.h"

namespace kova {

// A runtime instance and the turn its calls take. A call that waited for
// its turn while the handle was destroyed finds `destroyed` set.
struct RegisteredInstance {
  std::mutex turn;
  bool destroyed = false;  // under `turn`
  C_KOVA instance;
};

HandleRegistry<RegisteredInstance>& RuntimeInstances();

// Runs operation(C_KOVA&) on the handle's instance in its turn and answers
// what it answers; an unknown or destroyed handle gives
// KOVA_RESULT_INVALID_FUNC_PARAMETER. The registry's lock is held only for
// the lookup, so a long call on one instance holds up no other instance.
template <typename Operation>
KOVA_RESULT WithInstance(std::uint32_t handle, Operation&& operation) noexcept {
  try {
    const std::shared_ptr<RegisteredInstance> registered = RuntimeInstances().Find(handle);
    if (registered == nullptr) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
    const std::lock_guard turn(registered->turn);
    if (registered->destroyed) return KOVA_RESULT_INVALID_FUNC_PARAMETER;
    return operation(registered->instance);
  } catch (...) {
    return CurrentExceptionResult();
  }
}

// Unregisters the handle at once, so that no new call finds it; then, in
// its turn after the call that runs, releases the instance's back end. The
// instance's memory goes with the last call that found it.
void DestroyInstance(std::uint32_t handle);

}  // namespace kova
