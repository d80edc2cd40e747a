#pragma once

// The few things the cluster program needs from the processor it runs on.
// On the host the "processors" are threads; everything else is plain C++.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#endif
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

namespace kova::platform {

// Tells the processor that the caller is busy-waiting, so a sibling
// hardware thread gets the pipeline meanwhile.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

// Sleeping on a word until another thread changes it.
//
// A thread that changes a word skips the wake-up system call when nobody
// sleeps on it, which it learns from a count of sleepers. That is only
// safe when both sides order their own write before their read: the
// sleeper counts itself and then reads the word, the waker stores the word
// and then reads the count. A release store followed by a load may be
// reordered (on x86 too), and then the waker sees no sleeper while the
// sleeper still sees the old value, and sleeps on a word that has already
// changed. So both writes are sequentially consistent: whichever comes
// first in their single order, either the sleeper sees the new value or
// the waker sees the sleeper.
//
// The counts are shared by words whose addresses fall into the same slot;
// a collision costs a needless wake-up call, never a lost one.
namespace sleepers {

inline constexpr unsigned kSlotBits = 6;
inline constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

struct alignas(64) Slot {
  std::atomic<std::uint32_t> count{0};
};

inline Slot slots[kSlots];

// The words of a board lie at regular distances (each vector core's record
// starts a bank block further on), which a plain remainder would map to one
// slot; a multiplicative hash spreads them.
inline std::atomic<std::uint32_t>& CountFor(const std::uint32_t& word) {
  constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;
  const auto address =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&word) / sizeof(std::uint32_t));
  return slots[(address * kGoldenRatio) >> (64 - kSlotBits)].count;
}

}  // namespace sleepers

// Sleeps while `word` still holds `value`, for at most `timeout`; a
// StoreAndWake or WakeWordWaiters on the word ends the sleep early.
// Spurious returns are allowed: the caller reads the word again.
inline void WaitWhileEqual(std::uint32_t& word, std::uint32_t value,
                           std::chrono::microseconds timeout) {
  std::atomic<std::uint32_t>& sleeping = sleepers::CountFor(word);
  sleeping.fetch_add(1, std::memory_order_seq_cst);
  if (std::atomic_ref<std::uint32_t>(word).load(std::memory_order_seq_cst) == value) {
#if defined(__linux__)
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{static_cast<std::time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, &limit, nullptr, 0);
#else
    std::this_thread::sleep_for(timeout);
#endif
  }
  sleeping.fetch_sub(1, std::memory_order_release);
}

// Wakes up to `count` threads sleeping in WaitWhileEqual on `word`.
inline void WakeWord(std::uint32_t& word, int count) {
#if defined(__linux__)
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
  static_cast<void>(word);
  static_cast<void>(count);
#endif
}

// Wakes every thread sleeping in WaitWhileEqual on `word`, whether or not
// the word changed (a stop request that lives elsewhere).
inline void WakeWordWaiters(std::uint32_t& word) { WakeWord(word, INT_MAX); }

// Publishes `value` in `word` (everything the caller wrote before becomes
// visible to whoever reads it with acquire) and wakes the word's sleepers.
inline void StoreAndWake(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_seq_cst);
  if (sleepers::CountFor(word).load(std::memory_order_seq_cst) != 0) WakeWordWaiters(word);
}

// Publishes `value` in `word` as StoreAndWake does, but wakes only one of
// its sleepers, which wakes the next (PassOnWake), and so on: each
// wake-up costs the waker a system call's worth of the scheduler's time,
// and this writer is the one every sleeper waits for.
inline void StoreAndWakeOne(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_seq_cst);
  if (sleepers::CountFor(word).load(std::memory_order_seq_cst) != 0) WakeWord(word, 1);
}

// Wakes the next sleeper of a word written with StoreAndWakeOne, once the
// caller has seen the value it waited for. Every sleeper waits for the
// same value, so each one woken wakes one more until none sleeps: one call
// per sleeper (waking all at each pass-on made each of them call again).
inline void PassOnWake(std::uint32_t& word) {
  if (sleepers::CountFor(word).load(std::memory_order_seq_cst) != 0) WakeWord(word, 1);
}

// Adds one to `word` and wakes one of its sleepers: for a count of free
// places, where one more place lets one more thread on.
inline void IncrementAndWakeOne(std::uint32_t& word) {
  std::atomic_ref<std::uint32_t>(word).fetch_add(1, std::memory_order_seq_cst);
  if (sleepers::CountFor(word).load(std::memory_order_seq_cst) != 0) WakeWord(word, 1);
}

}  // namespace kova::platform
