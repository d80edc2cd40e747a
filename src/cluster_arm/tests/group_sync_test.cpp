#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "kova/sync.h"

namespace kova {
namespace {

// Runs body(party) on one thread per party and joins them all.
template <typename Body>
void RunParties(std::uint32_t parties, Body body) {
  std::vector<std::thread> threads;
  for (std::uint32_t p = 0; p < parties; ++p) threads.emplace_back(body, p);
  for (auto& thread : threads) thread.join();
}

// Each round one party writes a plain word and every party reads it after
// the barrier: the barrier alone must order the write before the reads
// (ThreadSanitizer checks the happens-before). Two words alternate so the
// next writer cannot overwrite a word still being read.
void PublishRounds(GroupSync<5>& sync, std::uint32_t rounds, std::atomic<int>& mismatches) {
  std::uint32_t words[2] = {};
  RunParties(5, [&](std::uint32_t party) {
    for (std::uint32_t round = 0; round < rounds; ++round) {
      if (round % 5 == party) words[round % 2] = round;
      sync.Sync(party);
      if (words[round % 2] != round) ++mismatches;
    }
  });
}

TEST(GroupSyncTest, FivePartiesPublishAWordEveryRound) {
  GroupSync<5> sync{};
  std::atomic<int> mismatches{0};
  PublishRounds(sync, 100000, mismatches);
  EXPECT_EQ(mismatches.load(), 0);
  for (std::uint32_t p = 0; p < 5; ++p) EXPECT_EQ(sync.counters[p], 100000u);
}

TEST(GroupSyncTest, CountersPassTheirWrap) {
  GroupSync<5> sync{};
  for (std::uint32_t p = 0; p < 5; ++p) sync.counters[p] = 0xFFFFFFF0u;
  std::atomic<int> mismatches{0};
  PublishRounds(sync, 100, mismatches);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(sync.counters[0], 0xFFFFFFF0u + 100u);  // wrapped past zero
}

TEST(GroupSyncTest, NeitherPartyPassesBeforeTheOtherArrives) {
  for (std::uint32_t late : {0u, 1u}) {
    GroupSync<2> sync{};
    std::atomic<bool> late_arrived{false};
    std::atomic<bool> early_passed_too_soon{false};
    RunParties(2, [&](std::uint32_t party) {
      if (party == late) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        late_arrived = true;
        sync.Sync(party);
      } else {
        sync.Sync(party);
        if (!late_arrived) early_passed_too_soon = true;
      }
    });
    EXPECT_FALSE(early_passed_too_soon) << "late party " << late;
  }
}

// A party meeting several records arrives at all before it waits at any:
// the partner on the second record passes while the first's is still away,
// and the party itself passes only once both have come.
TEST(GroupSyncTest, ArrivingAtEveryRecordFirstLetsAPartnerThereGoOn) {
  GroupSync<2> first{}, second{};
  std::atomic<bool> second_partner_passed{false}, party_passed{false};
  std::thread party([&] {
    first.Arrive(0);
    second.Arrive(0);
    first.AwaitOthers(0);
    second.AwaitOthers(0);
    party_passed = true;
  });
  std::thread second_partner([&] {
    second.Sync(1);
    second_partner_passed = true;
  });
  second_partner
      .join();  // hangs if the party waited at the first record before arriving at the second
  EXPECT_TRUE(second_partner_passed);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(party_passed);
  first.Sync(1);
  party.join();
  EXPECT_TRUE(party_passed);
  EXPECT_EQ(first.counters[0], 1u);
  EXPECT_EQ(second.counters[0], 1u);
}

// A host that may not wait for ever gives up without arriving, so the
// barrier stays in step; once the partner is there, its Sync passes.
TEST(GroupSyncTest, BoundedWaitGivesUpWithoutArriving) {
  GroupSync<2> sync{};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sync.OthersArrivedBefore(0, start + std::chrono::milliseconds(30)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(sync.counters[0], 0u);

  std::thread partner([&sync] { sync.Sync(1); });
  ASSERT_TRUE(
      sync.OthersArrivedBefore(0, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  sync.Sync(0);
  partner.join();
  EXPECT_EQ(sync.counters[0], 1u);
  EXPECT_EQ(sync.counters[1], 1u);
}

// A party whose partner never comes leaves its Sync once its board's stop
// request is raised; a later Sync of a stopped thread leaves at once.
TEST(GroupSyncTest, StopRequestEndsAWaitWhosePartnerNeverComes) {
  GroupSync<2> sync{};
  StopRequest stop;
  std::atomic<int> stopped{0};
  std::thread party([&] {
    BindStopRequest(stop);
    for (int i = 0; i < 2; ++i) {
      try {
        sync.Sync(1);
      } catch (const BoardStopped&) {
        ++stopped;
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // long asleep by now
  EXPECT_EQ(stopped.load(), 0);
  stop.Raise();
  sync.WakeAll();
  party.join();
  EXPECT_EQ(stopped.load(), 2);
  EXPECT_EQ(sync.counters[1], 1u);  // the second Sync left before arriving
}

TEST(GroupSyncTest, ResetClearsOnlyThePartyCounters) {
  GroupSync<2> sync{};
  for (auto& counter : sync.counters) counter = 7;
  sync.Reset();
  EXPECT_EQ(sync.counters[0], 0u);
  EXPECT_EQ(sync.counters[1], 0u);
  EXPECT_EQ(sync.counters[2], 7u);
}

}  // namespace
}  // namespace kova
