/*
 * Gives the instance registry and destroys instances: removed first so no new call finds one, then
 * released and marked destroyed within its turn.
 */
#include "runtime_instances.h"

namespace kova {

HandleRegistry<RegisteredInstance>& RuntimeInstances() {
  return ProcessRegistry<RegisteredInstance>();
}

void DestroyInstance(std::uint32_t handle) {
  const std::shared_ptr<RegisteredInstance> registered = RuntimeInstances().Remove(handle);
  if (registered == nullptr) return;
  const std::lock_guard turn(registered->turn);
  registered->instance.Release();
  registered->destroyed = true;
}

}  // namespace kova
