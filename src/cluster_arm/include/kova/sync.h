#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "kova/platform.h"

namespace kova {

// Waits in three stages. A few pauses cover a partner that is about to
// arrive on another core. Then the thread gives up its core between
// checks: where threads outnumber cores the partner it waits for is often
// the one waiting for that core, and a yield hands it over far more
// cheaply than a sleep and a wake-up would (measured: a frame of the
// three-convolution benchmark on two cores took 60 ms with sleeping alone,
// under 50 ms with the yields). Last the thread sleeps on the word itself,
// so a partner that stays away (an idle board between frames) costs
// nothing.
inline constexpr int kPausesBeforeYield = 4;
inline constexpr int kYieldsBeforeSleep = 64;

// Whether a counter has reached target. Counters only grow, but they may
// wrap past 2^32 - 1, so the distance is compared, not the values.
constexpr bool CounterReached(std::uint32_t value, std::uint32_t target) {
  return static_cast<std::int32_t>(value - target) >= 0;
}

// Blocks until the counter at `word` reaches target; the acquire load makes
// everything its writer did before the matching increment visible here.
inline void WaitForCounter(std::uint32_t& word, std::uint32_t target) {
  std::atomic_ref<std::uint32_t> counter(word);
  for (int spin = 0; spin < kPausesBeforeYield; ++spin) {
    if (CounterReached(counter.load(std::memory_order_acquire), target)) return;
    platform::CpuRelax();
  }
  for (int yield = 0; yield < kYieldsBeforeSleep; ++yield) {
    if (CounterReached(counter.load(std::memory_order_acquire), target)) return;
    std::this_thread::yield();
  }
  for (;;) {
    const std::uint32_t seen = counter.load(std::memory_order_acquire);
    if (CounterReached(seen, target)) return;
    counter.wait(seen, std::memory_order_acquire);
  }
}

// Counter barrier between N parties sharing memory (host, cluster CPUs and
// vector cores). Party i alone writes counter i; a Sync adds one arrival
// and returns once every party has arrived as often. The record keeps its
// board size whatever N is.
template <std::uint32_t N>
struct GroupSync {
  static constexpr std::uint32_t MAX_ITEMS = 6;
  static_assert(N >= 1 && N <= MAX_ITEMS);

  std::uint32_t counters[MAX_ITEMS];

  void Sync(std::uint32_t party) {
    std::atomic_ref<std::uint32_t> own(counters[party]);
    // Single writer: nobody else changes this counter between load and store.
    const std::uint32_t arrival = own.load(std::memory_order_relaxed) + 1;
    own.store(arrival, std::memory_order_release);
    own.notify_all();
    for (std::uint32_t k = 0; k < N; ++k) {
      if (k != party) WaitForCounter(counters[k], arrival);
    }
  }

  void Reset() {
    for (std::uint32_t k = 0; k < N; ++k) {
      std::atomic_ref<std::uint32_t>(counters[k]).store(0, std::memory_order_release);
    }
  }
};

static_assert(sizeof(GroupSync<2>) == 24);
static_assert(sizeof(GroupSync<4>) == 24);
static_assert(offsetof(GroupSync<2>, counters) == 0);

}  // namespace kova
