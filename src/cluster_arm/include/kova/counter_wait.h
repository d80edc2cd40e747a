#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "kova/platform.h"
#include "kova/stop_request.h"

namespace kova {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// A sleeper looks at its word again after this long even without a
// wake-up, and at its board's stop request: a safety net, since every
// change of a word wakes its sleepers.
inline constexpr std::chrono::milliseconds kLongestSleep{100};
// How long a wait spins before it sleeps: a partner about to arrive on
// another processor is there within a few microseconds.
inline constexpr std::chrono::microseconds kSpinFor{4};

// Whether a counter has reached target. Counters only grow, but they may
// wrap past 2^32 - 1, so the distance is compared, not the values.
constexpr bool CounterReached(std::uint32_t value, std::uint32_t target) {
  return static_cast<std::int32_t>(value - target) >= 0;
}

// The stages every wait on a word is made of; the waits of a board's
// threads choose how to go through them.

// Spins until ready(value of `word`) holds (true, with the value's writes
// visible here) or `spin` has passed since `start` (false).
template <typename Ready>
bool SpinUntil(std::uint32_t& word, Ready ready, std::chrono::steady_clock::time_point start,
               std::chrono::steady_clock::duration spin) {
  using Clock = std::chrono::steady_clock;
  constexpr int kPausesBetweenClockReads = 16;
  std::atomic_ref<std::uint32_t> value(word);
  for (Clock::time_point now = start; now - start < spin; now = Clock::now()) {
    for (int pause = 0; pause < kPausesBetweenClockReads; ++pause) {
      if (ready(value.load(std::memory_order_acquire))) return true;
      platform::CpuRelax();
    }
  }
  return false;
}

// Sleeps on `word` until ready(its value) holds (true) or the deadline
// passes (false). Throws BoardStopped when the thread's board is being
// stopped.
template <typename Ready>
bool SleepUntil(std::uint32_t& word, Ready ready, Deadline deadline) {
  using Clock = std::chrono::steady_clock;
  std::atomic_ref<std::uint32_t> value(word);
  for (;;) {
    const std::uint32_t seen = value.load(std::memory_order_acquire);
    if (ready(seen)) return true;
    ThrowIfStopping();
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto sleep = std::min<Clock::duration>(deadline - now, kLongestSleep);
    platform::WaitWhileEqual(word, seen, std::chrono::ceil<std::chrono::microseconds>(sleep));
  }
}

// How a thread waits for a counter that has not reached its target at the
// first look. The host program that runs a board's threads decides it (how
// busy the machine is, which processors the threads keep to, how many of
// them compute at once) and binds it to each thread; a thread without one
// spins briefly and then sleeps.
class CounterWaits {
 public:
  // As WaitForCounter.
  virtual bool Wait(std::uint32_t& word, std::uint32_t target, Deadline deadline) = 0;

 protected:
  ~CounterWaits() = default;
};

namespace detail {
inline thread_local CounterWaits* this_thread_counter_waits = nullptr;
}  // namespace detail

// From now on the calling thread waits for counters through `waits`
// (null: spins briefly, then sleeps); returns the waits bound before.
inline CounterWaits* BindCounterWaits(CounterWaits* waits) {
  CounterWaits* const before = detail::this_thread_counter_waits;
  detail::this_thread_counter_waits = waits;
  return before;
}

// Blocks until the counter at `word` reaches target (true) or the deadline
// passes (false); everything its writer did before the matching increment
// is visible here then. Throws BoardStopped when the thread's board is
// being stopped.
inline bool WaitForCounter(std::uint32_t& word, std::uint32_t target,
                           Deadline deadline = kNoDeadline) {
  const auto reached = [target](std::uint32_t value) { return CounterReached(value, target); };
  if (reached(std::atomic_ref<std::uint32_t>(word).load(std::memory_order_acquire))) return true;
  if (CounterWaits* const waits = detail::this_thread_counter_waits) {
    return waits->Wait(word, target, deadline);
  }
  return SpinUntil(word, reached, std::chrono::steady_clock::now(), kSpinFor) ||
         SleepUntil(word, reached, deadline);
}

}  // namespace kova
