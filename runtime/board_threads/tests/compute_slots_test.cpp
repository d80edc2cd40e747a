// A cluster's compute slots: at most their count of threads compute at
// once, a thread gives its slot up while it waits for a counter, and a
// thread waiting for a slot gets one when one is given back, or leaves
// when its board is stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "kova/board_thread.h"
#include "kova/sync.h"

namespace kova {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kRounds = 2000;
#else
constexpr std::uint32_t kRounds = 20000;
#endif

// Six threads with two slots meet at a barrier every round: each round all
// six must compute, two at a time, handing their slots on as they wait at
// the barrier. A slot never handed on stops the rounds.
TEST(ComputeSlotsTest, NoMoreThanTheirCountComputeAtOnce) {
  constexpr std::uint32_t kParties = 6;
  ComputeSlots slots(2);
  StopRequest stop;
  GroupSync<kParties> barrier{};
  std::atomic<int> computing{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (std::uint32_t party = 0; party < kParties; ++party) {
    threads.emplace_back([&, party] {
      RunBoardThread(
          stop,
          [&] {
            for (std::uint32_t round = 0; round < kRounds; ++round) {
              const int now = computing.fetch_add(1) + 1;
              for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
              }
              for (int pause = 0; pause < 50; ++pause) platform::CpuRelax();
              computing.fetch_sub(1);
              barrier.Sync(party);
            }
          },
          &slots);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most.load(), 2);
  for (std::uint32_t party = 0; party < kParties; ++party)
    EXPECT_EQ(barrier.counters[party], kRounds);
  // Every slot came back: two takers pass at once.
  slots.Take();
  slots.Take();
}

// A thread waiting for a slot that nobody gives back leaves when its
// board is stopped, without having computed.
TEST(ComputeSlotsTest, StopEndsAWaitForASlot) {
  ComputeSlots slots(1);
  slots.Take();
  StopRequest stop;
  std::atomic<bool> computed{false};
  std::thread waiting([&] {
    RunBoardThread(
        stop, [&] { computed = true; }, &slots);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // long asleep by now
  stop.Raise();
  slots.WakeAll();
  waiting.join();
  EXPECT_FALSE(computed);
  // The stopped thread took nothing: the slot is still the holder's to give.
  slots.Give();
  slots.Take();
}

}  // namespace
}  // namespace kova
