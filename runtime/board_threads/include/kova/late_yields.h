#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace kova {

// Yields that came back only after a time slice show other work wanting
// the processors, but one alone proves little: a timer tick, a page fault
// or a partner that ran its whole slice delays a yield on a quiet machine
// too, and a process that takes one such yield as proof sleeps at every
// wait, paying a wake-up at every step. So the processors count as
// scarce only while this many late yields came within the window.
inline constexpr int kLateYieldsForScarce = 3;
inline constexpr std::chrono::milliseconds kLateYieldWindow{20};

// The last kLateYieldsForScarce late yields of a process (its threads
// share the processors, so they share the evidence). Threads noting late
// yields at once may overwrite each other's entries; that only delays the
// verdict by a yield.
class LateYields {
 public:
  using Clock = std::chrono::steady_clock;

  LateYields() {
    for (std::atomic<Clock::rep>& time : times_) time.store(kLongAgo, std::memory_order_relaxed);
  }

  void Note(Clock::time_point when) {
    const std::uint32_t slot = next_.fetch_add(1, std::memory_order_relaxed) % kLateYieldsForScarce;
    times_[slot].store(when.time_since_epoch().count(), std::memory_order_relaxed);
  }

  // Whether the last kLateYieldsForScarce late yields all came less than
  // kLateYieldWindow before `now`.
  bool Sustained(Clock::time_point now) const {
    for (const std::atomic<Clock::rep>& time : times_) {
      const Clock::duration since =
          now.time_since_epoch() - Clock::duration(time.load(std::memory_order_relaxed));
      if (since >= kLateYieldWindow) return false;
    }
    return true;
  }

 private:
  static constexpr Clock::rep kLongAgo = std::numeric_limits<Clock::rep>::min() / 2;

  std::atomic<Clock::rep> times_[kLateYieldsForScarce];
  std::atomic<std::uint32_t> next_{0};
};

}  // namespace kova
