#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace kova {

// Maps integer handles to the objects behind an exported interface. Handles
// count up from 1 and are never reused; 0 means failure. The mutex is held
// while an object is constructed and registered, looked up, or unregistered;
// operations on an object run outside it. Whoever looks an object up shares
// it: an object unregistered while another thread still works on it is
// destroyed when that thread lets go of it, never under its feet.
template <typename Object, typename Handle = std::uint32_t>
class HandleRegistry {
 public:
  // Constructs an object and registers it under the next handle. Returns 0
  // and registers nothing when no handle is left. Allocation failures and
  // exceptions of the constructor propagate.
  template <typename... Args>
  Handle Create(Args&&... args) {
    std::lock_guard lock(mutex_);
    if (next_ > kLastHandle) return 0;
    auto object = std::make_shared<Object>(std::forward<Args>(args)...);
    const auto handle = static_cast<Handle>(next_);
    objects_.emplace(handle, std::move(object));
    ++next_;
    return handle;
  }

  // The object registered under the handle, or null.
  std::shared_ptr<Object> Find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second;
  }

  // Unregisters the object under the handle and hands it to the caller; null
  // for an unknown handle.
  std::shared_ptr<Object> Remove(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found == objects_.end()) return nullptr;
    std::shared_ptr<Object> removed = std::move(found->second);
    objects_.erase(found);
    return removed;
  }

  // Unregisters the object under the handle and lets go of it, outside the
  // lock; an unknown handle is ignored. Returns whether one was registered.
  bool Destroy(Handle handle) { return Remove(handle) != nullptr; }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  static constexpr std::uint64_t kLastHandle = std::numeric_limits<Handle>::max();

  mutable std::mutex mutex_;
  std::map<Handle, std::shared_ptr<Object>> objects_;
  std::uint64_t next_ = 1;  // wider than Handle so it cannot wrap
};

// The process's registry of `Object`s. It is made on first use and never
// destroyed: objects a client leaves registered at exit hold ids in other
// registries and run threads, and releasing them from static destructors
// would depend on which registry goes first and would wait for those threads
// while the process ends. The system reclaims what is left at exit; the
// registry stays reachable, so a leak checker counts none of it.
template <typename Object, typename Handle = std::uint32_t>
HandleRegistry<Object, Handle>& ProcessRegistry() {
  static auto* const registry = new HandleRegistry<Object, Handle>;
  return *registry;
}

}  // namespace kova
