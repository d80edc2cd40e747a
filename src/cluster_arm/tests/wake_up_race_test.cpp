// A sleeper and a waker racing on one word, round after round: the pair
// that GroupSync's counters and the busy word of a status read are built
// on. A lost wake-up shows as a sleep that ran to its bound although the
// word had changed. ThreadSanitizer checks the data handed over with
// each word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "kova/platform.h"
#include "kova/sync.h"

namespace kova {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kRounds = 100000;
#else
constexpr std::uint32_t kRounds = 1000000;
#endif

// Far beyond a wake-up's delay even on a loaded machine, far below the
// test's TIMEOUT.
constexpr std::chrono::milliseconds kSleepBound{1000};

// Sleeps until `word` reaches target, straight away, with no spinning
// first, so that nearly every round races the partner's store. Returns
// the number of sleeps that ran to their bound on a word that had changed.
int SleepUntil(std::uint32_t& word, std::uint32_t target) {
  int lost = 0;
  std::atomic_ref<std::uint32_t> value(word);
  for (std::uint32_t seen = value.load(std::memory_order_acquire); seen != target;
       seen = value.load(std::memory_order_acquire)) {
    const auto start = std::chrono::steady_clock::now();
    platform::WaitWhileEqual(word, seen, kSleepBound);
    if (std::chrono::steady_clock::now() - start >= kSleepBound &&
        value.load(std::memory_order_acquire) != seen) {
      ++lost;
    }
  }
  return lost;
}

// Both threads leave a spin barrier together each round; one publishes the
// round number while the other starts to sleep on it, a few pauses apart,
// so their steps interleave in every order over the rounds. Each round
// also hands over a plain word of data.
TEST(WakeUpRaceTest, SleeperAndWakerMeetMillionsOfTimes) {
  std::uint32_t word = 0;
  std::uint32_t data = 0;
  std::uint32_t started = 0;
  // A thread whose partner lost its processor sleeps rather than yields:
  // beside a busy process a yield gives that process a whole time slice
  // every round, and a million rounds then take far longer than the
  // test's TIMEOUT.
  const auto start_round = [&started](std::uint32_t round) {
    platform::IncrementAndWakeOne(started);
    const std::atomic_ref<std::uint32_t> count(started);
    for (int spin = 0;; ++spin) {
      const std::uint32_t seen = count.load(std::memory_order_acquire);
      if (seen >= 2 * round) return;
      if (spin > 1000) platform::WaitWhileEqual(started, seen, kSleepBound);
    }
  };
  const auto pause = [](std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) platform::CpuRelax();
  };
  int lost = 0;
  int mismatches = 0;
  std::thread sleeper([&] {
    for (std::uint32_t round = 1; round <= kRounds; ++round) {
      start_round(round);
      pause(round % 3);
      lost += SleepUntil(word, round);
      if (data != round) ++mismatches;
    }
  });
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    start_round(round);
    pause(round % 2);
    data = round;
    platform::StoreAndWake(word, round);
  }
  sleeper.join();
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(mismatches, 0);
}

// One writer wakes one sleeper of a word (StoreAndWakeOne) and each woken
// sleeper wakes the next (PassOnWake), as the CPU and the vector cores do
// at each step of a convolution. No sleeper may be left to its bound. A
// lost wake-up ends the run at once, so a fault costs one bound, not one
// per round.
TEST(WakeUpRaceTest, WakingOneSleeperWhoPassesItOnWakesThemAll) {
  constexpr int kSleepers = 3;
  constexpr std::uint32_t kWakeRounds = kRounds / 50;
  constexpr std::uint32_t kGaveUp = kWakeRounds + 1;
  std::uint32_t word = 0;
  std::atomic<std::uint32_t> seen_rounds{0};
  std::atomic<int> lost{0};
  std::vector<std::thread> sleepers;
  for (int s = 0; s < kSleepers; ++s) {
    sleepers.emplace_back([&] {
      std::atomic_ref<std::uint32_t> value(word);
      for (std::uint32_t round = 1; round <= kWakeRounds; ++round) {
        for (std::uint32_t seen = value.load(std::memory_order_acquire);
             !CounterReached(seen, round); seen = value.load(std::memory_order_acquire)) {
          const auto start = std::chrono::steady_clock::now();
          platform::WaitWhileEqual(word, seen, kSleepBound);
          if (std::chrono::steady_clock::now() - start >= kSleepBound) lost.fetch_add(1);
        }
        platform::PassOnWake(word);
        if (value.load(std::memory_order_acquire) == kGaveUp) return;
        seen_rounds.fetch_add(1, std::memory_order_acq_rel);
      }
    });
  }
  for (std::uint32_t round = 1; round <= kWakeRounds && lost.load() == 0; ++round) {
    // Every sleeper has seen the round before, and most are asleep again.
    while (seen_rounds.load(std::memory_order_acquire) < kSleepers * (round - 1))
      std::this_thread::yield();
    platform::StoreAndWakeOne(word, round);
  }
  platform::StoreAndWake(word, kGaveUp);
  for (auto& sleeper : sleepers) sleeper.join();
  EXPECT_EQ(lost.load(), 0);
}

// Pairs of parties meeting on their own barriers, more threads than most
// machines have cores, so that partners are often away and waits reach
// their sleep.
TEST(WakeUpRaceTest, BarrierPairsOutnumberingTheCoresAllFinish) {
  constexpr int kPairs = 8;
  constexpr std::uint32_t kPairRounds = kRounds / 20;
  std::vector<GroupSync<2>> syncs(kPairs, GroupSync<2>{});
  std::vector<std::thread> threads;
  for (int pair = 0; pair < kPairs; ++pair) {
    for (std::uint32_t party = 0; party < 2; ++party) {
      threads.emplace_back([&sync = syncs[pair], party] {
        for (std::uint32_t round = 0; round < kPairRounds; ++round) sync.Sync(party);
      });
    }
  }
  for (auto& thread : threads) thread.join();
  for (const auto& sync : syncs) {
    EXPECT_EQ(sync.counters[0], kPairRounds);
    EXPECT_EQ(sync.counters[1], kPairRounds);
  }
}

}  // namespace
}  // namespace kova
