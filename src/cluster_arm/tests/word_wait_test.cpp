// The bounded sleep on a word that a status read uses while its unit is
// busy. A wait that outlived its bound or missed its wake-up would hang
// the test into its ctest TIMEOUT.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "kova/platform.h"

namespace kova {
namespace {

TEST(WordWaitTest, AnUnchangedWordEndsTheWaitAtItsBound) {
  std::uint32_t word = 1;
  for (int i = 0; i < 3; ++i) platform::WaitWhileEqual(word, 1, std::chrono::microseconds(2000));
}

TEST(WordWaitTest, AWordThatNoLongerHoldsTheValueDoesNotWait) {
  std::uint32_t word = 0;
  platform::WaitWhileEqual(word, 1, std::chrono::minutes(10));
}

// The waiter's bound is far beyond the test's TIMEOUT: only the wake-up
// can end its wait in time, whether it comes before or during the sleep.
TEST(WordWaitTest, AWakeUpEndsALongWait) {
  for (int round = 0; round < 50; ++round) {
    std::uint32_t word = 1;
    std::thread waiter([&word] {
      std::atomic_ref<std::uint32_t> busy(word);
      while (busy.load(std::memory_order_acquire) == 1)
        platform::WaitWhileEqual(word, 1, std::chrono::minutes(10));
    });
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::StoreAndWake(word, 0);
    waiter.join();
  }
}

}  // namespace
}  // namespace kova
