#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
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
// so a partner that stays away (an idle board between frames) costs next
// to nothing: a look at the word every kLongestSleep.
inline constexpr int kPausesBeforeYield = 4;
inline constexpr int kYieldsBeforeSleep = 64;
// A sleeper looks at its word again after this long even without a
// wake-up, and at its board's stop request: a safety net, since every
// change of a word wakes its sleepers.
inline constexpr std::chrono::milliseconds kLongestSleep{100};

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// Thrown out of a wait on a board whose threads are being stopped: it
// unwinds the cluster program or the vector-core server to the start of
// its thread, wherever the frame was.
struct BoardStopped {};

// A board's request that every thread waiting on its records gives up.
// A thread sees it once it is bound (BindStopRequest); the host's own
// threads are not bound and bound their waits with deadlines instead.
class StopRequest {
 public:
  void Raise() { raised_.store(true, std::memory_order_seq_cst); }
  void Clear() { raised_.store(false, std::memory_order_seq_cst); }
  bool Raised() const { return raised_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<bool> raised_{false};
};

namespace detail {
inline thread_local const StopRequest* this_thread_stop_request = nullptr;
}  // namespace detail

// From now on the calling thread's waits give up by throwing BoardStopped
// once `request` is raised.
inline void BindStopRequest(const StopRequest& request) { detail::this_thread_stop_request = &request; }

inline void ThrowIfStopping() {
  const StopRequest* stop = detail::this_thread_stop_request;
  if (stop != nullptr && stop->Raised()) throw BoardStopped{};
}

// The body of every board thread (a cluster program, a vector-core server):
// its waits watch the board's stop request, and a stop unwinds it to here.
template <typename Body>
void RunBoardThread(const StopRequest& stop, Body body) {
  BindStopRequest(stop);
  try {
    body();
  } catch (const BoardStopped&) {
    // The board is being stopped: the thread ends where it was.
  }
}

// Whether a counter has reached target. Counters only grow, but they may
// wrap past 2^32 - 1, so the distance is compared, not the values.
constexpr bool CounterReached(std::uint32_t value, std::uint32_t target) {
  return static_cast<std::int32_t>(value - target) >= 0;
}

// Blocks until the counter at `word` reaches target (true) or the deadline
// passes (false); the acquire load makes everything its writer did before
// the matching increment visible here. Throws BoardStopped when the
// thread's board is being stopped.
inline bool WaitForCounter(std::uint32_t& word, std::uint32_t target, Deadline deadline = kNoDeadline) {
  std::atomic_ref<std::uint32_t> counter(word);
  for (int spin = 0; spin < kPausesBeforeYield; ++spin) {
    if (CounterReached(counter.load(std::memory_order_acquire), target)) return true;
    platform::CpuRelax();
  }
  for (int yield = 0; yield < kYieldsBeforeSleep; ++yield) {
    if (CounterReached(counter.load(std::memory_order_acquire), target)) return true;
    std::this_thread::yield();
  }
  for (;;) {
    const std::uint32_t seen = counter.load(std::memory_order_acquire);
    if (CounterReached(seen, target)) return true;
    ThrowIfStopping();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto sleep = std::min<std::chrono::steady_clock::duration>(deadline - now, kLongestSleep);
    platform::WaitWhileEqual(word, seen, std::chrono::ceil<std::chrono::microseconds>(sleep));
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
    const std::uint32_t arrival = std::atomic_ref<std::uint32_t>(counters[party]).load(std::memory_order_relaxed);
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
