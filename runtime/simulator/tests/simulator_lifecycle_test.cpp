// Instances, model checks and threads of the simulator's flat functions.
#include <gtest/gtest.h>
#include <sched.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "kova/memory_map.h"
#include "model_builder.h"
#include "process_threads.h"
#include "simulator_session.h"

namespace kova::testing {
namespace {

// Builds one Abs layer from an input of width×height×2 to the output. With the defaults that is
// 4×3×2 = 24 floats, the size of the input vectors the tests hand over.
std::vector<std::uint32_t> AbsModel(std::uint32_t width = 4, std::uint32_t height = 3) {
  ModelBuilder model;
  model.Output(model.Abs(model.Input(width, height, 2)));
  return model.Build();
}

// Views the model's storage from its first word as the header so tests can change fields in place.
// The reference points into the vector and goes stale if the vector is resized, and a change needs
// Reseal, or the CRC check refuses the model first.
ddr::ModelHeader& HeaderOf(std::vector<std::uint32_t>& model) {
  return *reinterpret_cast<ddr::ModelHeader*>(model.data());
}

// Each instance (four clusters) adds five threads per loaded unit.
constexpr int kThreadsPerUnit = 5;

TEST(SimulatorLifecycleTest, UnknownIdsAndNullArgumentsAreRefused) {
  std::uint32_t status = 0;
  KOVA_MODEL_INFO info{};
  // Id 0, 0xFFFFFFFF and 12345 are never created here, so each is an unknown id. Destroy and
  // Release return nothing, and these two calls only have to return.
  EXPECT_EQ(KOVA_SIMULATOR_Create(nullptr), KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(0, 0, &status), KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_SIMULATOR_GetModelInfo(0xFFFFFFFF, 0, &info),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  KOVA_SIMULATOR_Destroy(0);
  KOVA_SIMULATOR_Release(12345);

  SimulatorSession simulator;
  // The id is valid but no models are loaded, so this gives NOT_INITIALIZED rather than an
  // argument error: the id is checked before the model.
  EXPECT_EQ(KOVA_SIMULATOR_GetModelInfo(simulator.id(), 0, &info), KOVA_SIMULATOR_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_NOT_INITIALIZED);
  const std::uint32_t sizes[4] = {};
  // A null model array or a null size array is refused even when every size is zero.
  EXPECT_EQ(KOVA_SIMULATOR_Initialize(simulator.id(), nullptr, sizes),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  const std::uint32_t* models[4] = {};
  EXPECT_EQ(KOVA_SIMULATOR_Initialize(simulator.id(), models, nullptr),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);

  ASSERT_EQ(simulator.Initialize({AbsModel()}), KOVA_SIMULATOR_OK);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, nullptr),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  // Units run 0 to 3, so 4 is out of range once a model is loaded.
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 4, &status),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_SIMULATOR_GetModelInfo(simulator.id(), 4, &info),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 0, nullptr),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  const float* no_inputs[1] = {nullptr};
  // Each input pointer in the array is checked, not just the array itself.
  EXPECT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 0, no_inputs),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_SIMULATOR_GetOutput(simulator.id(), 0, nullptr),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
  float* no_outputs[1] = {nullptr};  // as on the boards, a null buffer leaves its output out
  EXPECT_EQ(KOVA_SIMULATOR_GetOutput(simulator.id(), 0, no_outputs), KOVA_SIMULATOR_OK);
  // Passing a null buffer with a nonzero length is refused.
  EXPECT_EQ(KOVA_SIMULATOR_ReadDebugBuffer(simulator.id(), 0, nullptr, 4),
            KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
}

// A unit without a model answers "not initialised", never a busy flag
// that stays up or a wait that never ends.
TEST(SimulatorLifecycleTest, UnitWithoutAModelIsNotInitialized) {
  SimulatorSession simulator;
  // The empty first model goes in as null with size 0, so only unit 1 loads.
  ASSERT_EQ(simulator.Initialize({{}, AbsModel()}), KOVA_SIMULATOR_OK);  // unit 0 left empty
  const std::vector<float> input(4 * 3 * 2, -2.0f);
  const float* inputs[] = {input.data()};
  std::vector<float> output(input.size());
  float* outputs[] = {output.data()};
  std::uint32_t status = 0;
  EXPECT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 0, inputs), KOVA_SIMULATOR_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_SIMULATOR_GetOutput(simulator.id(), 0, outputs), KOVA_SIMULATOR_NOT_INITIALIZED);
  // Unit 1 still runs while unit 0 is empty: Abs turns −2 into 2.
  simulator.RunFrame(1, {input});
  EXPECT_EQ(simulator.Output(1, 0), std::vector<float>(input.size(), 2.0f));

  // Dropped by a new set of models with fewer units.
  ASSERT_EQ(simulator.Initialize({AbsModel()}), KOVA_SIMULATOR_OK);
  // Unit 1 held a model before; reinitialising with one model leaves units 1 to 3 empty.
  EXPECT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 1, inputs), KOVA_SIMULATOR_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 1, &status), KOVA_SIMULATOR_NOT_INITIALIZED);
}

TEST(SimulatorLifecycleTest, ModelsThatLeaveTheirBoundsAreRefused) {
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint32_t>&)>>>
      faults = {
          {"crc", [](auto& m) { m[5] ^= 1; }},
          {"length past the words",
           [](auto& m) {
             // Two words are dropped and the model resealed, so the CRC passes while the header's
             // total length now counts words that are no longer given.
             m.resize(m.size() - 2);
             Reseal(m);
           }},
          {"length past the window",
           [](auto& m) {
             // The total length is 8 more than the room from MODEL_HEADER_OFFSET up to SDRAM_SIZE.
             HeaderOf(m).total_length = SDRAM_SIZE - MODEL_HEADER_OFFSET + 8;
             Reseal(m);
           }},
          {"shorter than its header",
           [](auto& m) {
             // Only 50 words are left, and they are resealed so the CRC check alone does not
             // decide the outcome.
             m.resize(50);
             Reseal(m);
           }},
          {"input past the window",
           [](auto& m) {
             // The input tensor's address is placed 16 bytes short of SDRAM_SIZE.
             HeaderOf(m).input_tensors_info.tensor_info[0].address = SDRAM_SIZE - 16;
             Reseal(m);
           }},
          {"output in the shared record",
           [](auto& m) {
             HeaderOf(m).output_tensors_info.tensor_info[0].address = 64;
             Reseal(m);
           }},
          {"no functions",
           [](auto& m) {
             HeaderOf(m).functions = 0;
             Reseal(m);
           }},
          {"table past the part",
           [](auto& m) {
             HeaderOf(m).functions = 1000;
             Reseal(m);
           }},
          {"header past the part",
           [](auto& m) {
             // Entry 1's item is pointed at the first byte after the model's end,
             // MODEL_HEADER_OFFSET plus total_length.
             HeaderOf(m).func_header_table[1].item_address =
                 MODEL_HEADER_OFFSET + HeaderOf(m).total_length;
             Reseal(m);
           }},
          {"nine inputs",
           [](auto& m) {
             // A count of nine inputs or outputs must be refused.
             HeaderOf(m).input_tensors_info.number = 9;
             Reseal(m);
           }},
          {"nine outputs",
           [](auto& m) {
             HeaderOf(m).output_tensors_info.number = 9;
             Reseal(m);
           }},
      };
  // One session serves every case, so each refused Initialize must leave the instance ready for
  // the next; the valid load below shows it is.
  SimulatorSession simulator;
  for (const auto& [name, spoil] : faults) {
    SCOPED_TRACE(name);
    std::vector<std::uint32_t> model = AbsModel();
    spoil(model);
    EXPECT_EQ(simulator.Initialize({model}), KOVA_SIMULATOR_MODEL_LOADING_ERROR);
  }
  // A size of 0 skips the unit.
  const std::vector<std::uint32_t> model = AbsModel();
  // Unit 0 gets a non-null pointer but size 0, and the size alone decides that it is skipped.
  const std::uint32_t* models[4] = {model.data(), model.data()};
  const std::uint32_t sizes[4] = {0, static_cast<std::uint32_t>(model.size())};
  ASSERT_EQ(KOVA_SIMULATOR_Initialize(simulator.id(), models, sizes), KOVA_SIMULATOR_OK);
  std::uint32_t status = 0;
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_NOT_INITIALIZED);
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 1, &status), KOVA_SIMULATOR_OK);
}

TEST(SimulatorLifecycleTest, CrcMismatchOnOneModelLeavesNoThreadBehind) {
  const int threads_before = BaselineThreadCount();
  SimulatorSession simulator;
  std::vector<std::uint32_t> broken = AbsModel();
  // The third model's word 7 changes without a reseal, so it fails its CRC. The whole Initialize
  // fails: threads for the earlier units must be joined and unit 0 must stay unloaded, so nothing
  // is left partly loaded.
  broken[7] ^= 0x100;
  EXPECT_EQ(simulator.Initialize({AbsModel(), AbsModel(), broken, AbsModel()}),
            KOVA_SIMULATOR_MODEL_LOADING_ERROR);
  EXPECT_EQ(ThreadCount(), threads_before);
  std::uint32_t status = 0;
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_NOT_INITIALIZED);
}

// A single cluster's threads keep to no processor, also where they
// outnumber the processors: they yield only to each other wherever they
// run, and a processor that other work holds would stall the cluster at
// every barrier. (Several clusters' threads keep to processors of their
// own only while no other work runs: KeptProcessorsTest.)
TEST(SimulatorLifecycleTest, OneClustersThreadsKeepToNoProcessor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // With a single processor every thread is bound to it anyway, so the count below could not tell
  // binding apart.
  if (CPU_COUNT(&set) == 1)
    GTEST_SKIP() << "every thread of this process keeps to its one processor";
  const int kept_before = ThreadsKeptToOneProcessor();
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({AbsModel()}), KOVA_SIMULATOR_OK);
  // A frame is run so that every thread of the cluster has started and worked before the count is
  // taken.
  simulator.RunFrame(0, {std::vector<float>(4 * 3 * 2, -3.0f)});
  EXPECT_EQ(ThreadsKeptToOneProcessor(), kept_before);
}

TEST(SimulatorLifecycleTest, ReinitializeJoinsTheOldThreads) {
  const int threads_before = BaselineThreadCount();
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({AbsModel(), AbsModel(), AbsModel(), AbsModel()}),
            KOVA_SIMULATOR_OK);
  // Four loaded units give 4 × 5 = 20 extra threads, and then one unit gives 5. The new count
  // shows that the old threads are joined, not kept alongside.
  EXPECT_EQ(ThreadCount(), threads_before + 4 * kThreadsPerUnit);
  ASSERT_EQ(simulator.Initialize({AbsModel()}), KOVA_SIMULATOR_OK);
  EXPECT_EQ(ThreadCount(), threads_before + kThreadsPerUnit);
  simulator.RunFrame(0, {std::vector<float>(4 * 3 * 2, -3.0f)});
  EXPECT_EQ(simulator.Output(0, 0), std::vector<float>(4 * 3 * 2, 3.0f));
  // Release alone brings the count back to the baseline. The session's destructor still calls
  // Destroy on this id afterwards.
  KOVA_SIMULATOR_Release(simulator.id());
  EXPECT_EQ(ThreadCount(), threads_before);
}

TEST(SimulatorLifecycleTest, TwentyCyclesLeaveTheThreadCountAsItWas) {
  const int threads_before = BaselineThreadCount();
  const std::vector<std::uint32_t> model = AbsModel();
  // A thread leaked in each cycle would show as at least 20 extra threads at the end.
  for (int cycle = 0; cycle < 20; ++cycle) {
    std::uint32_t id = 0;
    ASSERT_EQ(KOVA_SIMULATOR_Create(&id), KOVA_SIMULATOR_OK);
    const std::uint32_t* models[4] = {model.data(), model.data()};
    const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size()),
                                    static_cast<std::uint32_t>(model.size())};
    ASSERT_EQ(KOVA_SIMULATOR_Initialize(id, models, sizes), KOVA_SIMULATOR_OK);
    KOVA_SIMULATOR_Release(id);
    KOVA_SIMULATOR_Destroy(id);
  }
  EXPECT_EQ(ThreadCount(), threads_before);
}

// Stopping while a frame runs waits for its end, then ends every thread.
TEST(SimulatorLifecycleTest, DestroyDuringAFrameWaitsForIt) {
  const int threads_before = BaselineThreadCount();
  ModelBuilder model;
  std::uint32_t link = model.Input(128, 128, 4);
  // Twenty sigmoids over 128×128×4 = 65536 values make the frame long, so Destroy most likely
  // lands while it runs.
  for (int i = 0; i < 20; ++i) link = model.Sigmoid(link);
  model.Output(link);
  std::uint32_t id = 0;
  ASSERT_EQ(KOVA_SIMULATOR_Create(&id), KOVA_SIMULATOR_OK);
  const std::vector<std::uint32_t> image = model.Build();
  const std::uint32_t* models[4] = {image.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(image.size())};
  ASSERT_EQ(KOVA_SIMULATOR_Initialize(id, models, sizes), KOVA_SIMULATOR_OK);
  const std::vector<float> input(128 * 128 * 4, 1.0f);
  const float* inputs[] = {input.data()};
  ASSERT_EQ(KOVA_SIMULATOR_Process(id, 0, inputs), KOVA_SIMULATOR_OK);
  // Destroy is called right after Process, with no polling of the status first.
  KOVA_SIMULATOR_Destroy(id);
  EXPECT_EQ(ThreadCount(), threads_before);
  std::uint32_t status = 0;
  // Once destroyed, the id is unknown, so it gets an argument error rather than NOT_INITIALIZED.
  EXPECT_EQ(KOVA_SIMULATOR_GetStatus(id, 0, &status), KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
}

TEST(SimulatorLifecycleTest, TwoThreadsUseTheirOwnInstancesAtOnce) {
  const std::vector<std::uint32_t> model = AbsModel();
  // Each thread creates, loads and runs three sessions of its own in turn. The model vector is
  // shared by both threads but only read.
  const auto cycle = [&model] {
    for (int round = 0; round < 3; ++round) {
      SimulatorSession simulator;
      ASSERT_EQ(simulator.Initialize({model, model}), KOVA_SIMULATOR_OK);
      simulator.RunFrame(1, {std::vector<float>(4 * 3 * 2, -1.5f)});
      EXPECT_EQ(simulator.Output(1, 0), std::vector<float>(4 * 3 * 2, 1.5f));
    }
  };
  std::thread first(cycle), second(cycle);
  first.join();
  second.join();
}

}  // namespace
}  // namespace kova::testing

namespace kova::testing {
namespace {

std::uint64_t VirtualBytes() {
  // The first field of /proc/self/statm is the process's total size in pages, and multiplying by
  // the page size gives bytes.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Thread stacks are mappings: with the address space capped just above what
// the process holds, a thread of the first cluster (20 MiB: room for two
// stacks) or of the second (50 MiB: the first cluster's five fit) cannot
// start. Whatever did start is ended and joined.
TEST(SimulatorLifecycleTest, ThreadThatCannotStartGivesUnknownErrorAndStopsTheOthers) {
#if defined(KOVA_SANITIZED_BUILD)
  GTEST_SKIP() << "the sanitizers' own mappings need the address space";
#endif
  const std::vector<std::uint32_t> model = AbsModel();
  SimulatorSession simulator;
  const int threads_before = BaselineThreadCount();
  for (std::uint64_t room_mib : {20u, 50u}) {
    SCOPED_TRACE(room_mib);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
    rlimit capped = original;
    // The cap is the present size plus the room, so a process of 1000 MiB is capped at 1020 MiB,
    // then 1050 MiB.
    capped.rlim_cur = VirtualBytes() + room_mib * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    const KOVA_SIMULATOR_RESULT result = simulator.Initialize({model, model});
    // The old limit is restored before any check, so a failed EXPECT and the rest of the test do
    // not run under the cap.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &original), 0);
    EXPECT_EQ(result, KOVA_SIMULATOR_UNKNOWN_ERROR);
    // Whatever threads did start must already be joined when Initialize returns.
    EXPECT_EQ(ThreadCount(), threads_before);
  }
  // Nothing is left half-started: the instance works once threads can start.
  ASSERT_EQ(simulator.Initialize({model}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {std::vector<float>(4 * 3 * 2, -1.0f)});
  EXPECT_EQ(simulator.Output(0, 0), std::vector<float>(4 * 3 * 2, 1.0f));
}

}  // namespace
}  // namespace kova::testing
