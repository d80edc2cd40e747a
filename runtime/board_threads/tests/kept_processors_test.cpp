// A board thread keeps to its processor while no other work runs and goes
// back to all the process's processors while some does, never beyond the
// processors the user left the process.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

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

cpu_set_t OnlyProcessor(int processor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  return one;
}

// What `taskset -a -p` does to the process: every thread's processors.
void NarrowTheProcess(const cpu_set_t& processors) {
  ASSERT_EQ(sched_setaffinity(getpid(), sizeof processors, &processors), 0);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof processors, &processors), 0);
}

TEST(KeptProcessorsTest, KeptWhileQuietAndLetGoWhileOtherWorkRuns) {
  std::thread([] {
    const cpu_set_t all = AffinityOfCallingThread();
    const int processor = LastProcessorOf(all);
    ASSERT_GE(processor, 0);
    const cpu_set_t one = OnlyProcessor(processor);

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

// The user narrows the process to its first processor while a thread keeps
// to its last: at each change of verdict the thread goes to the processor
// the user left, neither back to its processors at its start nor to its own.
TEST(KeptProcessorsTest, NeverBeyondTheProcessorsTheUserLeftTheProcess) {
  const cpu_set_t all = AffinityOfCallingThread();
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  const cpu_set_t user_choice = OnlyProcessor(first);
  std::thread([&] {
    kept_processors::AssignCallingThread(LastProcessorOf(all));
    kept_processors::FollowOtherWork(false);
    NarrowTheProcess(user_choice);
    kept_processors::FollowOtherWork(true);
    EXPECT_TRUE(CallingThreadKeepsTo(user_choice)) << "widened while other work runs";
    kept_processors::FollowOtherWork(false);
    EXPECT_TRUE(CallingThreadKeepsTo(user_choice)) << "kept to a processor the user took away";
    NarrowTheProcess(all);
    kept_processors::FollowOtherWork(true);
    EXPECT_TRUE(CallingThreadKeepsTo(all)) << "the user's wider choice followed";
  }).join();
  ASSERT_EQ(sched_setaffinity(getpid(), sizeof all, &all), 0);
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
