#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace kova {

// Maps integer handles to the objects behind an exported interface. Handles
// count up from 1 and are never reused; 0 means failure. The mutex is held
// while an object is constructed and registered, looked up, or unregistered
// and destroyed; operations on an object run outside it.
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
    auto object = std::make_unique<Object>(std::forward<Args>(args)...);
    const auto handle = static_cast<Handle>(next_);
    objects_.emplace(handle, std::move(object));
    ++next_;
    return handle;
  }

  // The object registered under the handle, or null.
  Object* Find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second.get();
  }

  // Destroys the object under the handle; an unknown handle is ignored.
  // Returns whether an object was destroyed.
  bool Destroy(Handle handle) {
    std::lock_guard lock(mutex_);
    return objects_.erase(handle) != 0;
  }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  static constexpr std::uint64_t kLastHandle = std::numeric_limits<Handle>::max();

  mutable std::mutex mutex_;
  std::map<Handle, std::unique_ptr<Object>> objects_;
  std::uint64_t next_ = 1;  // wider than Handle so it cannot wrap
};

}  // namespace kova
