// The simulator's flat functions: check the arguments, find the instance,
// call it, and turn every exception into a result code.
#include <memory>
#include <new>

#include "c_kova_simulator.h"
#include "kova/handle_registry.h"
#include "kova/registered_call.h"
#include "kova/runtime/simulator_functions.h"

namespace {

using kova::C_KOVA_SIMULATOR;

// Every flat function below reaches its instance through this one process-wide registry of
// C_KOVA_SIMULATOR, keyed by the ids that Create hands out.
kova::HandleRegistry<C_KOVA_SIMULATOR>& Registry() {
  return kova::ProcessRegistry<C_KOVA_SIMULATOR>();
}

// Runs call(instance) for a known id; a failure that escapes the instance
// becomes a code.
template <typename Call>
KOVA_SIMULATOR_RESULT WithInstance(std::uint32_t id, Call call) noexcept {
  // The three codes stand for an id the registry does not know, an allocation failure and any
  // other failure escaping the call; otherwise the lambda's own result is returned.
  return kova::CallRegistered(Registry(), id, KOVA_SIMULATOR_INVALID_FUNC_PARAMETER,
                              KOVA_SIMULATOR_MEMORY_ALLOCATION_ERROR, KOVA_SIMULATOR_UNKNOWN_ERROR,
                              call);
}

}  // namespace

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Create(std::uint32_t* id) {
  // A null out-pointer is rejected before any instance is created.
  if (id == nullptr) return KOVA_SIMULATOR_INVALID_FUNC_PARAMETER;
  // A bad_alloc falls through with the id set to zero, so the last line reports an allocation
  // error; any other exception returns an unknown error at once.
  try {
    *id = Registry().Create();
  } catch (const std::bad_alloc&) {
    *id = 0;
  } catch (...) {
    *id = 0;
    return KOVA_SIMULATOR_UNKNOWN_ERROR;
  }
  // Zero is treated as failure whether Create returned it or a caught bad_alloc set it.
  return *id == 0 ? KOVA_SIMULATOR_MEMORY_ALLOCATION_ERROR : KOVA_SIMULATOR_OK;
}

void KOVA_SIMULATOR_Destroy(std::uint32_t id) noexcept {
  // The instance is stopped while it is still registered; for an unknown id the error code
  // WithInstance gives is simply discarded, as is every result in this noexcept function.
  WithInstance(id, [](C_KOVA_SIMULATOR& simulator) {
    simulator.Stop();
    return KOVA_SIMULATOR_OK;
  });
  try {
    // Zero is never the id of a successful Create, so there is nothing to remove.
    if (id != 0) Registry().Destroy(id);
  } catch (...) {
    // A registry lock that cannot be taken leaves the instance registered.
  }
}

void KOVA_SIMULATOR_Release(std::uint32_t id) noexcept {
  // Unlike Destroy, this stops the instance but leaves it registered under its id.
  WithInstance(id, [](C_KOVA_SIMULATOR& simulator) {
    simulator.Stop();
    return KOVA_SIMULATOR_OK;
  });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Initialize(std::uint32_t id,
                                                const std::uint32_t* const* models,
                                                const std::uint32_t* sizes) {
  // This and each function after it forward their arguments unchanged to the matching
  // C_KOVA_SIMULATOR method, so unknown ids and escaping exceptions map to codes the same way
  // everywhere.
  return WithInstance(
      id, [&](C_KOVA_SIMULATOR& simulator) { return simulator.Initialize(models, sizes); });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetModelInfo(std::uint32_t id, std::uint32_t unit,
                                                  KOVA_MODEL_INFO* info) {
  return WithInstance(
      id, [&](C_KOVA_SIMULATOR& simulator) { return simulator.GetModelInfo(unit, info); });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_Process(std::uint32_t id, std::uint32_t unit,
                                             const float* const* inputs) {
  return WithInstance(id,
                      [&](C_KOVA_SIMULATOR& simulator) { return simulator.Process(unit, inputs); });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetStatus(std::uint32_t id, std::uint32_t unit,
                                               std::uint32_t* status) {
  return WithInstance(
      id, [&](C_KOVA_SIMULATOR& simulator) { return simulator.GetStatus(unit, status); });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_GetOutput(std::uint32_t id, std::uint32_t unit,
                                               float* const* outputs) {
  return WithInstance(
      id, [&](C_KOVA_SIMULATOR& simulator) { return simulator.GetOutput(unit, outputs); });
}

KOVA_SIMULATOR_RESULT KOVA_SIMULATOR_ReadDebugBuffer(std::uint32_t id, std::uint32_t unit,
                                                     float* buffer, std::uint32_t count) {
  // The count is not checked here; it goes to the instance together with the buffer as given.
  return WithInstance(id, [&](C_KOVA_SIMULATOR& simulator) {
    return simulator.ReadDebugBuffer(unit, buffer, count);
  });
}
