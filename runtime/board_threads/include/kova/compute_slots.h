#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "kova/platform.h"
#include "kova/staged_wait.h"

namespace kova {

// How many of a cluster's vector cores compute at once. A core holds one
// of its cluster's slots while it runs and gives it up while it waits, so
// where a board's threads outnumber the processors the process may use,
// no more of them want a processor than there are processors: each step
// of a cluster's cores then runs on fewer threads one after another, with
// the same results, instead of every core waiting for a processor that a
// descheduled partner holds.
class ComputeSlots {
 public:
  explicit ComputeSlots(std::uint32_t count = 0) : free_(count) {}

  void Reset(std::uint32_t count) {
    std::atomic_ref<std::uint32_t>(free_).store(count, std::memory_order_seq_cst);
  }

  // Blocks until a slot is free and takes it; throws BoardStopped when the
  // thread's board is being stopped meanwhile.
  void Take() {
    std::atomic_ref<std::uint32_t> free(free_);
    for (;;) {
      WaitUntil(free_, [](std::uint32_t count) { return count != 0; });
      std::uint32_t count = free.load(std::memory_order_relaxed);
      while (count != 0) {
        if (free.compare_exchange_weak(count, count - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
          return;
        }
      }
    }
  }

  void Give() { platform::IncrementAndWakeOne(free_); }

  // Ends the sleep of every thread waiting for a slot, so it looks at its
  // stop request.
  void WakeAll() { platform::WakeWordWaiters(free_); }

 private:
  std::uint32_t free_;
};

namespace detail {
// The slots the calling thread holds one of, or null.
inline thread_local ComputeSlots* this_thread_slot = nullptr;
}  // namespace detail

// The calling thread takes one of `slots` and holds it, outside its waits
// for counters, until it gives it back. Throws BoardStopped as Take does.
inline void HoldComputeSlot(ComputeSlots& slots) {
  slots.Take();
  detail::this_thread_slot = &slots;
}

// Gives back the slot the calling thread holds, if any; returns its slots.
inline ComputeSlots* GiveBackComputeSlot() {
  ComputeSlots* slots = std::exchange(detail::this_thread_slot, nullptr);
  if (slots != nullptr) slots->Give();
  return slots;
}

}  // namespace kova
