// The processors a user leaves a running board (`taskset -a -p`) hold:
// board threads kept to processors of their own while the machine is
// quiet, and let go while other work runs, never go beyond them. The
// other-work verdict is turned by the figures it reads: set ones for a
// quiet machine, none for a machine whose figures are hidden.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "kova/other_work.h"
#include "model_builder.h"
#include "process_threads.h"
#include "simulator_session.h"

namespace kova::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Figures in which the process's processors never get busier: no other
// work.
std::string QuietFigures(const cpu_set_t& processors) {
  const std::string path = ::testing::TempDir() + "/quiet_figures_" + std::to_string(getpid());
  std::ofstream file(path);
  for (int p = 0; p < CPU_SETSIZE; ++p) {
    if (CPU_ISSET(p, &processors)) file << "cpu" << p << " 10 0 10 100 0 0 0 0 0 0\n";
  }
  return path;
}

// Sets every thread of the process to `processors`, as `taskset -a -p`.
void SetEveryThread(const cpu_set_t& processors) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    sched_setaffinity(std::stoi(task.path().filename().string()), sizeof processors, &processors);
  }
}

// Threads of the process whose processors are not `processors`.
int ThreadsElsewhere(const cpu_set_t& processors) {
  int elsewhere = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(std::stoi(task.path().filename().string()), sizeof set, &set) == 0 &&
        !CPU_EQUAL(&set, &processors)) {
      ++elsewhere;
    }
  }
  return elsewhere;
}

// Runs frames until the verdict is `other_work_runs`, then a few more, so
// that every thread of the board has waited since.
void RunFramesUntilVerdict(SimulatorSession& simulator, const std::vector<float>& input,
                           bool other_work_runs) {
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (process_other_work.Seen(Clock::now()) != other_work_runs && Clock::now() < give_up) {
    simulator.RunFrame(0, {input});
  }
  ASSERT_EQ(process_other_work.Seen(Clock::now()), other_work_runs);
  for (int frame = 0; frame < 5; ++frame) simulator.RunFrame(0, {input});
}

TEST(SimulatorAffinityTest, EveryBoardThreadStaysOnTheProcessorTheUserChose) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(getpid(), sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t user_choice;
  CPU_ZERO(&user_choice);
  CPU_SET(first, &user_choice);

  process_other_work.ReadFiguresFrom(QuietFigures(all));
  {
    ModelBuilder model;
    model.Output(model.Abs(model.Input(4, 8, 2)));
    SimulatorSession simulator;
    ASSERT_EQ(simulator.Initialize({model.Build(/*multi_unit=*/true)}), KOVA_SIMULATOR_OK);
    const std::vector<float> input(4 * 8 * 2, -1.0f);
    for (int frame = 0; frame < 5; ++frame) simulator.RunFrame(0, {input});

    SetEveryThread(user_choice);
    process_other_work.ReadFiguresFrom(::testing::TempDir() + "/no_such_figures");
    RunFramesUntilVerdict(simulator, input, true);
    EXPECT_EQ(ThreadsElsewhere(user_choice), 0) << "while other work runs";
    process_other_work.ReadFiguresFrom(QuietFigures(user_choice));
    RunFramesUntilVerdict(simulator, input, false);
    EXPECT_EQ(ThreadsElsewhere(user_choice), 0) << "once the machine is quiet again";
  }
  SetEveryThread(all);
  process_other_work.ReadFiguresFrom("/proc/stat");
}

}  // namespace
}  // namespace kova::testing
