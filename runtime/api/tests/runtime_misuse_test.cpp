// One runtime handle used from several threads at once, against the rule of
// one call at a time: calls take turns, nothing hangs or crashes, and a
// handle released or destroyed under a running call answers as it should.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "kova.h"
#include "process_threads.h"
#include "simulator_client.h"

namespace kova::testing {
namespace {

// Runs a frame of the Abs model on `unit` and checks every value.
void RunAbsFrame(std::uint32_t handle, std::uint32_t unit, float value) {
  const std::vector<float> input(kAbsFloats, value);
  const float* inputs[] = {input.data()};
  ASSERT_EQ(KOVA_Process(handle, unit, inputs), KOVA_RESULT_OK);
  std::uint32_t status = 1;
  while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, unit, &status), KOVA_RESULT_OK);
  std::vector<float> output(kAbsFloats, 0.0f);
  float* outputs[] = {output.data()};
  ASSERT_EQ(KOVA_GetOutput(handle, unit, outputs, nullptr), KOVA_RESULT_OK);
  ASSERT_EQ(output, std::vector<float>(kAbsFloats, std::fabs(value)));
}

// One thread polls long frames on unit 0 while another runs short frames on
// unit 1 of the same instance: both get through, each with its own results.
TEST(RuntimeMisuse, PollingOneUnitWhileAnotherThreadRunsFramesOnAnother) {
  std::uint32_t handle = 0;
  ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
  ASSERT_EQ(InitializeBoard(handle, {LongFrameModel(), AbsModel()}), KOVA_RESULT_OK);

  std::thread long_frames([handle] {
    const std::vector<float> input(kLongFrameFloats, 0.5f);
    const float* inputs[] = {input.data()};
    for (int frame = 0; frame < 5; ++frame) {
      ASSERT_EQ(KOVA_Process(handle, 0, inputs), KOVA_RESULT_OK);
      std::uint32_t status = 1;
      while (status == 1) ASSERT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_OK);
    }
  });
  for (int frame = 0; frame < 100; ++frame)
    RunAbsFrame(handle, 1, -0.25f * static_cast<float>(frame));
  long_frames.join();
  KOVA_Destroy(handle);
}

// A thread keeps a long frame going and polls it while the main thread
// releases or destroys the handle: the thread's calls end with the answer
// of a released instance or of an unknown handle, and no simulator thread
// is left.
TEST(RuntimeMisuse, ReleaseOrDestroyUnderAPollingThread) {
  const int threads_before = BaselineThreadCount();
  struct Case {
    bool destroy;
    KOVA_RESULT answer_after;
  };
  for (const Case& c :
       {Case{false, KOVA_RESULT_NOT_INITIALIZED}, Case{true, KOVA_RESULT_INVALID_FUNC_PARAMETER}}) {
    SCOPED_TRACE(c.destroy ? "destroy" : "release");
    std::uint32_t handle = 0;
    ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
    ASSERT_EQ(InitializeBoard(handle, {LongFrameModel()}), KOVA_RESULT_OK);
    std::atomic<bool> polling{false};
    KOVA_RESULT last = KOVA_RESULT_OK;
    std::thread poller([&] {
      const std::vector<float> input(kLongFrameFloats, 0.5f);
      const float* inputs[] = {input.data()};
      std::uint32_t status = 0;
      for (;;) {
        const KOVA_RESULT submitted = KOVA_Process(handle, 0, inputs);
        if (submitted != KOVA_RESULT_OK && submitted != KOVA_RESULT_INCOMPLETE) {
          last = submitted;
          return;
        }
        polling = true;
        last = KOVA_GetStatus(handle, 0, &status);
        if (last != KOVA_RESULT_OK) return;
      }
    });
    while (!polling) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c.destroy ? KOVA_Destroy(handle) : KOVA_Release(handle);
    poller.join();
    EXPECT_EQ(last, c.answer_after);
    KOVA_Destroy(handle);
  }
  EXPECT_EQ(ThreadCount(), threads_before);
}

// What each call may answer when other threads release, initialise and
// destroy the handle under it.
enum class Call {
  kProcess,
  kGetStatus,
  kGetOutput,
  kGetModelInfo,
  kReadDebugBuffer,
  kRelease,
  kInitialize,
  kDestroy
};

const std::set<KOVA_RESULT>& Allowed(Call call) {
  static const std::set<KOVA_RESULT> kFrame = {KOVA_RESULT_OK, KOVA_RESULT_INVALID_FUNC_PARAMETER,
                                               KOVA_RESULT_NOT_INITIALIZED};
  static const std::set<KOVA_RESULT> kProcess = {KOVA_RESULT_OK, KOVA_RESULT_INVALID_FUNC_PARAMETER,
                                                 KOVA_RESULT_NOT_INITIALIZED,
                                                 KOVA_RESULT_INCOMPLETE};
  static const std::set<KOVA_RESULT> kInitialize = {KOVA_RESULT_OK,
                                                    KOVA_RESULT_INVALID_FUNC_PARAMETER};
  return call == Call::kProcess ? kProcess : call == Call::kInitialize ? kInitialize : kFrame;
}

// Eight threads call into one handle in random order for a bounded number of
// calls each; one of them may destroy it on the way. Threads 0 to 3 own unit
// 0 to 3 and alone submit frames there, and read outputs only of a frame
// they saw end: reading outputs while a frame writes them is a race of the
// caller's own making, which the runtime does not guard. Every thread
// releases, initialises (single- or multi-unit) and asks for states; threads
// 4 to 7 may destroy.
TEST(RuntimeMisuse, EightThreadsHammerOneHandle) {
  constexpr int kThreads = 8;
  constexpr int kUnits = 4;
  constexpr int kCallsPerThread = 40;
  // Under ThreadSanitizer a load with its thread starts takes most of a
  // second: one round there, more in the plain build.
#if defined(__SANITIZE_THREAD__)
  constexpr int kRounds = 1;
#else
  constexpr int kRounds = 3;
#endif
  const int threads_before = BaselineThreadCount();
  const std::vector<std::uint32_t> single = AbsModel();
  // Units 2 and 3 stay empty: their owners' frames are refused.
  const std::vector<std::vector<std::uint32_t>> single_unit = {single, single};
  const std::vector<std::vector<std::uint32_t>> multi_unit = {AbsModel(/*multi_unit=*/true)};

  for (int round = 0; round < kRounds; ++round) {
    std::uint32_t handle = 0;
    ASSERT_EQ(KOVA_Create(&handle), KOVA_RESULT_OK);
    ASSERT_EQ(InitializeBoard(handle, single_unit), KOVA_RESULT_OK);
    const auto hammer = [&](int thread) {
      std::mt19937 random(static_cast<std::uint32_t>(round * kThreads + thread));
      // Loading starts and stops simulator threads, which costs far more
      // than a frame call: it comes less often.
      std::discrete_distribution<int> pick({6, 6, 3, 1, 1, 1, 1, 1});
      const bool owns_unit = thread < kUnits;
      const std::uint32_t unit = static_cast<std::uint32_t>(thread % kUnits);
      const std::vector<float> input(kAbsFloats, -2.0f);
      const float* inputs[] = {input.data()};
      std::vector<float> output(kAbsFloats);
      float* outputs[] = {output.data()};
      bool frame_seen_ended = false;
      bool destroyed_here = false;
      for (int i = 0; i < kCallsPerThread; ++i) {
        const auto call = static_cast<Call>(pick(random));
        std::uint32_t status = 0;
        KOVA_RESULT result = KOVA_RESULT_OK;
        switch (call) {
          case Call::kProcess:
            if (!owns_unit) continue;
            result = KOVA_Process(handle, unit, inputs);
            frame_seen_ended = false;
            break;
          case Call::kGetStatus:
            result = KOVA_GetStatus(handle, unit, &status);
            if (owns_unit && result == KOVA_RESULT_OK && status == 0) frame_seen_ended = true;
            break;
          case Call::kGetOutput:
            if (!owns_unit || !frame_seen_ended) continue;
            result = KOVA_GetOutput(handle, unit, outputs, nullptr);
            break;
          case Call::kGetModelInfo: {
            KOVA_MODEL_INFO info{};
            result = KOVA_GetModelInfo(handle, unit, &info);
            break;
          }
          case Call::kReadDebugBuffer: {
            float words[8];
            result = KOVA_ReadDebugBuffer(handle, unit, words, 8);
            break;
          }
          case Call::kRelease: KOVA_Release(handle); continue;
          case Call::kInitialize:
            result = InitializeBoard(handle, random() % 2 == 0 ? single_unit : multi_unit);
            break;
          case Call::kDestroy:
            // Late in a thread's calls, and rarely, so most rounds run long
            // with a live handle first.
            if (owns_unit || i < kCallsPerThread / 2 || random() % 8 != 0) continue;
            KOVA_Destroy(handle);
            destroyed_here = true;
            continue;
        }
        EXPECT_TRUE(Allowed(call).contains(result))
            << "call " << static_cast<int>(call) << " answered " << result;
        if (destroyed_here) {
          EXPECT_EQ(result, KOVA_RESULT_INVALID_FUNC_PARAMETER);
        }
      }
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(hammer, thread);
    for (std::thread& thread : threads) thread.join();
    KOVA_Destroy(handle);
    std::uint32_t status = 0;
    EXPECT_EQ(KOVA_GetStatus(handle, 0, &status), KOVA_RESULT_INVALID_FUNC_PARAMETER);
  }
  EXPECT_EQ(ThreadCount(), threads_before);
}

}  // namespace
}  // namespace kova::testing
