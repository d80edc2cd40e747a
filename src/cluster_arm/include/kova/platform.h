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

// Sleeps while `word` still holds `value`, for at most `timeout`; a
// WakeWordWaiters on the word ends the sleep early. Spurious returns are
// allowed: the caller reads the word again.
inline void WaitWhileEqual(std::uint32_t& word, std::uint32_t value, std::chrono::microseconds timeout) {
#if defined(__linux__)
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec limit{static_cast<std::time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, &limit, nullptr, 0);
#else
  if (std::atomic_ref<std::uint32_t>(word).load(std::memory_order_acquire) == value) {
    std::this_thread::sleep_for(timeout);
  }
#endif
}

// Wakes every thread sleeping in WaitWhileEqual on `word`.
inline void WakeWordWaiters(std::uint32_t& word) {
#if defined(__linux__)
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
  static_cast<void>(word);
#endif
}

}  // namespace kova::platform
