#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kova/counter_wait.h"
#include "kova/platform.h"
#include "kova/stop_request.h"

namespace kova {

// Counter barrier between N parties sharing memory (host, cluster CPUs and
// vector cores). Party i alone writes counter i; a Sync adds one arrival
// and returns once every party has arrived as often. The record keeps its
// board size whatever N is.
template <std::uint32_t N>
struct GroupSync {
  static constexpr std::uint32_t MAX_ITEMS = 6;
  static_assert(N >= 1 && N <= MAX_ITEMS);

  std::uint32_t counters[MAX_ITEMS];

  // A thread of a board being stopped leaves at its next Sync, even one
  // whose partners are there: a long frame keeps its parties in step.
  void Sync(std::uint32_t party) {
    Arrive(party);
    AwaitOthers(party);
  }

  // A Sync in two halves, for a party that meets several records at once:
  // it arrives at all of them before it waits at any, so a partner that is
  // there already goes on without waiting for the others.
  void Arrive(std::uint32_t party) {
    ThrowIfStopping();
    platform::StoreAndWake(counters[party], NextArrival(party));
  }
  void AwaitOthers(std::uint32_t party) {
    const std::uint32_t arrival =
        std::atomic_ref<std::uint32_t>(counters[party]).load(std::memory_order_relaxed);
    for (std::uint32_t k = 0; k < N; ++k) {
      if (k != party) WaitForCounter(counters[k], arrival);
    }
  }

  // For a caller that may not wait past `deadline`: whether every other
  // party has arrived at the Sync this party is about to make, so that
  // Sync passes at once. Giving up (false) leaves the barrier as it was.
  bool OthersArrivedBefore(std::uint32_t party, Deadline deadline) {
    const std::uint32_t arrival = NextArrival(party);
    for (std::uint32_t k = 0; k < N; ++k) {
      if (k != party && !WaitForCounter(counters[k], arrival, deadline)) return false;
    }
    return true;
  }

  // Whether every other party has arrived at the Sync this party is about
  // to make, so that Sync would pass at once.
  bool OthersArrived(std::uint32_t party) {
    const std::uint32_t arrival = NextArrival(party);
    for (std::uint32_t k = 0; k < N; ++k) {
      if (k != party &&
          !CounterReached(
              std::atomic_ref<std::uint32_t>(counters[k]).load(std::memory_order_acquire),
              arrival)) {
        return false;
      }
    }
    return true;
  }

  void Reset() {
    for (std::uint32_t k = 0; k < N; ++k) {
      std::atomic_ref<std::uint32_t>(counters[k]).store(0, std::memory_order_release);
    }
  }

  // Ends the sleep of every party waiting on this record, so it looks at
  // its stop request.
  void WakeAll() {
    for (std::uint32_t k = 0; k < N; ++k) platform::WakeWordWaiters(counters[k]);
  }

 private:
  // Single writer: nobody else changes this counter between load and store.
  std::uint32_t NextArrival(std::uint32_t party) {
    return std::atomic_ref<std::uint32_t>(counters[party]).load(std::memory_order_relaxed) + 1;
  }
};

static_assert(sizeof(GroupSync<2>) == 24);
static_assert(sizeof(GroupSync<4>) == 24);
static_assert(offsetof(GroupSync<2>, counters) == 0);

}  // namespace kova
