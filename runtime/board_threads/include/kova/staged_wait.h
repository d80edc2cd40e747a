#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "kova/counter_wait.h"
#include "kova/kept_processors.h"
#include "kova/late_yields.h"
#include "kova/other_work.h"

namespace kova {

// A wait goes through three stages, as thread runtimes that hold up on a
// busy machine do. It spins for a few microseconds, which covers a partner
// about to arrive on another processor. Then it yields between looks:
// where the board's own threads share a processor, a yield hands it to a
// partner far more cheaply than a sleep and a wake-up would (four boards
// of twenty threads on two processors: 2.9 s with these yields, 4-5 s
// sleeping at once), so yields that came back after others ran briefly go
// on, up to kMostYields. Once the wait has lasted a few tens of
// microseconds with nobody else wanting the processor, the thread sleeps
// on the word, so it holds no processor that a partner or other work
// needs.
//
// Where processors are scarce a wait sleeps at once: a yield that came
// back after a time slice shows that other work was waiting for this
// processor, and then each further yield would hand it to that work for a
// whole slice (on a busy machine that turned 22 ms frames into seconds),
// and spinning would hold a processor a partner needs (spinning 50 us
// there made resnet18 frames about twice as slow as sleeping at once).
// While other work runs on the process's processors (kova/other_work.h)
// and several yields came back late within a few milliseconds
// (kova/late_yields.h), every wait skips both. Without other work, late
// yields come from the board's own threads, which outnumber the
// processors, and yielding to them is what a wait should do.
inline constexpr std::chrono::microseconds kYieldUntil{50};
inline constexpr std::chrono::microseconds kYieldToNobody{5};
inline constexpr std::chrono::microseconds kYieldToOtherWork{300};
inline constexpr int kMostYields = 64;

namespace detail {

inline LateYields late_yields;

// Late yields while no other work runs come from the board's own threads,
// to which a yield hands the processor as it should.
inline bool ProcessorsScarce(bool other_work_runs, std::chrono::steady_clock::time_point now) {
  return other_work_runs && late_yields.Sustained(now);
}

enum class Yielded { to_nobody, to_partners, to_other_work };

struct YieldResult {
  Yielded yielded;
  std::chrono::steady_clock::time_point back;  // when the yield came back
};

// Yields once and tells what became of the processor meanwhile: nobody
// else wanted it, threads that ran briefly had it (a board's own threads
// between their waits), or other work had it for a time slice.
inline YieldResult Yield() {
  const auto before = std::chrono::steady_clock::now();
  std::this_thread::yield();
  const auto after = std::chrono::steady_clock::now();
  if (after - before < kYieldToNobody) return {Yielded::to_nobody, after};
  if (after - before < kYieldToOtherWork) return {Yielded::to_partners, after};
  late_yields.Note(after);
  return {Yielded::to_other_work, after};
}

}  // namespace detail

// Blocks until ready(value of `word`) holds (true, with the value's writes
// visible here through the acquire load) or the deadline passes (false).
// Throws BoardStopped when the thread's board is being stopped.
template <typename Ready>
bool WaitUntil(std::uint32_t& word, Ready ready, Deadline deadline = kNoDeadline) {
  using Clock = std::chrono::steady_clock;
  std::atomic_ref<std::uint32_t> value(word);
  if (ready(value.load(std::memory_order_acquire))) return true;
  const Clock::time_point start = Clock::now();
  const bool other_work_runs = process_other_work.Seen(start);
  kept_processors::FollowOtherWork(other_work_runs);
  if (!detail::ProcessorsScarce(other_work_runs, start)) {
    if (SpinUntil(word, ready, start, kSpinFor)) return true;
    for (int yields = 0; yields < kMostYields; ++yields) {
      if (ready(value.load(std::memory_order_acquire))) return true;
      const detail::YieldResult yield = detail::Yield();
      if (yield.yielded == detail::Yielded::to_other_work) break;
      if (yield.yielded == detail::Yielded::to_nobody && yield.back - start >= kYieldUntil) break;
    }
  }
  return SleepUntil(word, ready, deadline);
}

}  // namespace kova
