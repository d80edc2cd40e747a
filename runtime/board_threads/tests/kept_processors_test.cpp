// A board thread keeps to its processor while no other work runs and goes
// back to all of its processors while some does.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>

#include "kova/kept_processors.h"

namespace kova {
namespace {

cpu_set_t AffinityOfCallingThread() {
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(pthread_self(), sizeof set, &set);
  return set;
}

bool CallingThreadKeepsTo(const cpu_set_t& expected) {
  const cpu_set_t now = AffinityOfCallingThread();
  return CPU_EQUAL(&expected, &now);
}

int LastProcessorOf(const cpu_set_t& set) {
  int last = -1;
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &set)) last = p;
  }
  return last;
}

TEST(KeptProcessorsTest, KeptWhileQuietAndLetGoWhileOtherWorkRuns) {
  std::thread([] {
    const cpu_set_t all = AffinityOfCallingThread();
    const int processor = LastProcessorOf(all);
    ASSERT_GE(processor, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);

    kept_processors::AssignCallingThread(processor);
    EXPECT_TRUE(CallingThreadKeepsTo(all)) << "kept only from its next wait";
    kept_processors::FollowOtherWork(false);
    EXPECT_TRUE(CallingThreadKeepsTo(one));
    kept_processors::FollowOtherWork(false);
    EXPECT_TRUE(CallingThreadKeepsTo(one));
    kept_processors::FollowOtherWork(true);
    EXPECT_TRUE(CallingThreadKeepsTo(all));
    kept_processors::FollowOtherWork(false);
    EXPECT_TRUE(CallingThreadKeepsTo(one)) << "kept again once quiet";
    kept_processors::FollowOtherWork(true);
  }).join();
}

TEST(KeptProcessorsTest, AThreadWithoutAProcessorIsLeftToTheSystem) {
  std::thread([] {
    const cpu_set_t all = AffinityOfCallingThread();
    kept_processors::AssignCallingThread(-1);
    kept_processors::FollowOtherWork(false);
    EXPECT_TRUE(CallingThreadKeepsTo(all));
  }).join();
}

}  // namespace
}  // namespace kova
