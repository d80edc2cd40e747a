#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kova/compute_slots.h"
#include "kova/kept_processors.h"
#include "kova/platform.h"
#include "kova/staged_wait.h"
#include "kova/stop_request.h"

namespace kova {

// The body of every board thread (a cluster program, a vector-core server):
// its waits watch the board's stop request, and a stop unwinds it to here.
// A thread given `slots` computes only while it holds one of them; one
// given a processor keeps to it while the machine is quiet.
template <typename Body>
void RunBoardThread(const StopRequest& stop, Body body, ComputeSlots* slots = nullptr,
                    int processor = -1) {
  BindStopRequest(stop);
  kept_processors::AssignCallingThread(processor);
  try {
    if (slots != nullptr) HoldComputeSlot(*slots);
    body();
  } catch (const BoardStopped&) {
    // The board is being stopped: the thread ends where it was.
  }
  GiveBackComputeSlot();
}

// Whether a counter has reached target. Counters only grow, but they may
// wrap past 2^32 - 1, so the distance is compared, not the values.
constexpr bool CounterReached(std::uint32_t value, std::uint32_t target) {
  return static_cast<std::int32_t>(value - target) >= 0;
}

// Blocks until the counter at `word` reaches target (true) or the deadline
// passes (false); everything its writer did before the matching increment
// is visible here then. Throws BoardStopped when the thread's board is
// being stopped. A thread holding a compute slot gives it up while it
// waits.
inline bool WaitForCounter(std::uint32_t& word, std::uint32_t target,
                           Deadline deadline = kNoDeadline) {
  const auto reached = [target](std::uint32_t value) { return CounterReached(value, target); };
  if (reached(std::atomic_ref<std::uint32_t>(word).load(std::memory_order_acquire))) return true;
  ComputeSlots* const slots = GiveBackComputeSlot();
  const bool in_time = WaitUntil(word, reached, deadline);
  if (slots != nullptr) HoldComputeSlot(*slots);
  return in_time;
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
