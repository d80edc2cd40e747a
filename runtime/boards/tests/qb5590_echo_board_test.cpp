// The QB5590 back end's side of a board, on a board that runs no program
// but keeps what is written and answers every handshake: what goes to which
// cluster, what comes back, and what is refused before the board is
// touched. Whole frames on boards that run the cluster programs are the
// virtual boards' tests.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kova/boards/qb5590_handshake.h"
#include "kova/crc32.h"
#include "kova/ddr.h"
#include "kova/runtime/qb5590_functions.h"
#include "model_builder.h"

namespace {

using kova::testing::ModelBuilder;
using Model = std::vector<std::uint32_t>;

// Tests the QB5590 back end against an echo board library that keeps written words, answers
// handshakes and logs every write ('W'), program load ('L') and read ('R') with its cluster, core,
// address and word count. EchoBoard opens that library itself and binds its controls, Instance
// wraps one back-end id and hands it up to four models, and AbsModel builds the models that are
// loaded. Each test resets or freshly constructs the board, drives the back end, then checks the
// event log and the board's memory. Every test ends in TearDown, which clears the handshake limit
// and requires no board handle left open.
constexpr std::uint32_t kRecord = kova::CPU_LOCAL_MEMORY_AREA_SIZE;
// Board address of the busy flag: the cluster's record starts at kRecord and lays out a
// CPUInterproc there, so the flag sits at its field offset from that start.
constexpr std::uint32_t kBusy = kRecord + offsetof(kova::ddr::CPUInterproc, is_busy);
// The model's words are copied to this address in each loaded cluster's record, so TensorAddress
// and the record test read the header back from here.
constexpr std::uint32_t kModelHeader = kRecord + kova::MODEL_HEADER_OFFSET;

// The board's test controls, through a handle of our own: the back end
// loads and frees the library with every instance.
class EchoBoard {
 public:
  // The test's own handle keeps the library loaded while instances load and free it, so the
  // board's memory and event log outlast each instance. RTLD_NOW makes an unresolved symbol fail
  // here, not at a later call.
  EchoBoard() : library_(dlopen("libecho_board.so", RTLD_NOW | RTLD_LOCAL)) {
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    Bind(reset, "echo_board_reset");
    Bind(answer, "echo_board_answer");
    Bind(open_handles, "echo_board_open_handles");
    Bind(poke, "echo_board_poke");
    Bind(peek, "echo_board_peek");
    Bind(event_count, "echo_board_event_count");
    Bind(event, "echo_board_event");
    // Clears whatever an earlier test left on the board before this fixture uses it.
    reset();
  }
  ~EchoBoard() { dlclose(library_); }

  struct Event {
    char kind;
    std::uint32_t cluster, core, address, count;
  };
  // Scans the whole event log each call; event() fills the four fields and returns the kind, which
  // is then matched.
  std::vector<Event> Events(char kind) const {
    std::vector<Event> found;
    for (std::uint32_t k = 0; k < event_count(); ++k) {
      Event e{};
      e.kind = event(k, &e.cluster, &e.core, &e.address, &e.count);
      if (e.kind == kind) found.push_back(e);
    }
    return found;
  }
  // A tensor's board address as the model in the cluster's record gives it.
  std::uint32_t TensorAddress(std::uint32_t cluster, bool output, std::uint32_t k) const {
    // Reads the address field of the k-th input or output TensorInfo in the header stored in the
    // cluster's record, then adds kRecord because that field is relative to the record: a stored
    // 0x100 becomes kRecord + 0x100.
    const std::size_t info = output ? offsetof(kova::ddr::ModelHeader, output_tensors_info)
                                    : offsetof(kova::ddr::ModelHeader, input_tensors_info);
    const std::size_t at = info + offsetof(kova::ddr::TensorsInfo, tensor_info) +
                           k * sizeof(kova::ddr::TensorsInfo::TensorInfo) +
                           offsetof(kova::ddr::TensorsInfo::TensorInfo, address);
    return kRecord + peek(cluster, kModelHeader + static_cast<std::uint32_t>(at));
  }

  void (*reset)() = nullptr;
  void (*answer)(int) = nullptr;
  int (*open_handles)() = nullptr;
  void (*poke)(std::uint32_t, std::uint32_t, std::uint32_t) = nullptr;
  std::uint32_t (*peek)(std::uint32_t, std::uint32_t) = nullptr;
  std::uint32_t (*event_count)() = nullptr;
  char (*event)(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                std::uint32_t*) = nullptr;

 private:
  // Throws with the symbol's name when it is missing, so no test runs with a null control pointer.
  template <typename Function>
  void Bind(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(library_, name));
    if (function == nullptr) throw std::runtime_error(name);
  }
  void* library_;
};

// One back-end instance on the echo board, destroyed at the end.
class Instance {
 public:
  // EXPECT rather than ASSERT: a failed Create leaves id at 0 and later calls on it report their
  // own error.
  Instance() { EXPECT_EQ(KOVA_QB5590_Create("echo_board.dll", &id), KOVA_QB5590_OK); }
  ~Instance() { KOVA_QB5590_Destroy(id); }
  // A null model leaves that unit's pointer null and size 0; the back end then loads nothing for
  // it, as OnlyTheUnitsGivenAModelAreLoaded checks. Board index is always 0.
  KOVA_QB5590_RESULT Initialize(const Model* m0, const Model* m1 = nullptr,
                                const Model* m2 = nullptr, const Model* m3 = nullptr) {
    const Model* models[4] = {m0, m1, m2, m3};
    const std::uint32_t* data[4] = {};
    std::uint32_t sizes[4] = {};
    for (int u = 0; u < 4; ++u) {
      if (models[u] == nullptr) continue;
      data[u] = models[u]->data();
      sizes[u] = static_cast<std::uint32_t>(models[u]->size());
    }
    return KOVA_QB5590_Initialize(id, 0, data, sizes);
  }
  std::uint32_t id = 0;
};

// One input, one Abs layer, one output; multi_unit asks the builder for a model split across the
// four clusters.
Model AbsModel(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
               bool multi_unit = false) {
  ModelBuilder builder;
  builder.Output(builder.Abs(builder.Input(width, height, depth)));
  return builder.Build(multi_unit);
}

// Recomputes word 0 from the model's words, so a case that edits the header is refused for that
// edit and not for a CRC mismatch.
void FixCrc(Model& model) { model[0] = kova::ModelCrc32(model.data(), model.size()); }

kova::ddr::ModelHeader& HeaderOf(Model& model) {
  return *reinterpret_cast<kova::ddr::ModelHeader*>(model.data());
}

class QB5590EchoBoard : public ::testing::Test {
 protected:
  // The empty value undoes the 50 ms limit set by the timeout test, so it cannot shorten later
  // tests' handshakes.
  void TearDown() override {
    kova::SetHandshakeTimeLimitForTesting({});
    EXPECT_EQ(board.open_handles(), 0);
  }
  EchoBoard board;
};

// Each model is refused before anything is written to the board, and the
// board is left as it was found.
TEST_F(QB5590EchoBoard, ModelsThatDoNotHoldTogetherAreRefusedBeforeAnyWrite) {
  const struct {
    const char* name;
    void (*change)(Model& model);
  } cases[] = {
      {"CRC mismatch", [](Model& m) { m[0] ^= 1; }},
      {"total_length past the caller's words",
       [](Model& m) {
         // total_length counts bytes: the caller's words times 4, plus 8, claims two words that
         // were never passed.
         HeaderOf(m).total_length = static_cast<std::uint32_t>(m.size() * 4 + 8);
         FixCrc(m);
       }},
      {"total_length past the window",
       [](Model& m) {
         HeaderOf(m).total_length = kova::SDRAM_SIZE;
         FixCrc(m);
       }},
      {"nine inputs",
       [](Model& m) {
         HeaderOf(m).input_tensors_info.number = 9;
         FixCrc(m);
       }},
      {"nine outputs",
       [](Model& m) {
         HeaderOf(m).output_tensors_info.number = 9;
         FixCrc(m);
       }},
      {"input tensor outside the window",
       [](Model& m) {
         // The tensor starts in the window's last word, but its 4x3x2 floats run past the end.
         HeaderOf(m).input_tensors_info.tensor_info[0].address = kova::SDRAM_SIZE - 4;
         FixCrc(m);
       }},
      {"shorter than a header",
       [](Model& m) {
         // Five words end before word 5, so even the multi-unit flag cannot be read.
         m.resize(5);  // the multi-unit flag (word 5) lies beyond
         FixCrc(m);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log per case, so the empty checks below see only this case's events.
    board.reset();
    Model model = AbsModel(4, 3, 2);
    c.change(model);
    Instance instance;
    EXPECT_EQ(instance.Initialize(&model), KOVA_QB5590_MODEL_LOADING_ERROR);
    EXPECT_TRUE(board.Events('W').empty());
    EXPECT_TRUE(board.Events('L').empty());
    EXPECT_EQ(board.open_handles(), 0);
  }
}

// A multi-unit model whose later parts do not fit its words is refused too.
TEST_F(QB5590EchoBoard, MultiUnitPartsMustLieInsideTheModel) {
  Model model = AbsModel(4, 8, 2, true);
  // The first part's total_length, in bytes, places the second part's header right after it; its
  // header_length is then set to the whole model's byte size, which runs past the model's end.
  auto* second = reinterpret_cast<kova::ddr::ModelHeader*>(
      reinterpret_cast<std::uint8_t*>(model.data()) + HeaderOf(model).total_length);
  second->header_length = static_cast<std::uint32_t>(model.size() * 4);
  FixCrc(model);
  Instance instance;
  EXPECT_EQ(instance.Initialize(&model), KOVA_QB5590_MODEL_LOADING_ERROR);
  EXPECT_TRUE(board.Events('W').empty());
}

TEST_F(QB5590EchoBoard, OnlyTheUnitsGivenAModelAreLoaded) {
  const Model model = AbsModel(6, 2, 3);
  Instance instance;
  ASSERT_EQ(instance.Initialize(nullptr, nullptr, &model), KOVA_QB5590_OK);

  // Cluster 2 alone got the programs: the vector-core server on each core,
  // then the cluster program on its control processor.
  const auto loads = board.Events('L');
  // Four vector-core servers plus one cluster program, all on cluster 2.
  ASSERT_EQ(loads.size(), 5u);
  for (std::uint32_t core = 0; core < 4; ++core) {
    EXPECT_EQ(loads[core].cluster, 2u);
    EXPECT_EQ(loads[core].core, core);
    EXPECT_EQ(loads[core].count, 158658u);
  }
  EXPECT_EQ(loads[4].cluster, 2u);
  // Core 0xFFFFFFFF marks a load onto the cluster's control processor rather than a vector core.
  EXPECT_EQ(loads[4].core, 0xFFFFFFFFu);
  EXPECT_EQ(loads[4].count, 311856u);
  EXPECT_EQ(board.open_handles(), 1 + 5);  // the board and cluster 2's processors

  KOVA_MODEL_INFO info{};
  ASSERT_EQ(KOVA_QB5590_GetModelInfo(instance.id, 2, &info), KOVA_QB5590_OK);
  EXPECT_EQ(info.is_multi_unit, 0u);
  ASSERT_EQ(info.input_count, 1u);
  EXPECT_EQ(info.inputs[0].width, 6u);
  EXPECT_EQ(info.inputs[0].depth, 3u);
  EXPECT_EQ(info.output_count, 1u);
  const float input[6 * 2 * 4] = {};
  const float* inputs[1] = {input};
  float output[6 * 2 * 3];
  float* outputs[1] = {output};
  std::uint32_t status = 0;
  for (std::uint32_t unit : {0u, 1u, 3u}) {
    SCOPED_TRACE(unit);
    // Units given no model answer NOT_INITIALIZED, while unit 4, past the four units, is a bad
    // parameter below.
    EXPECT_EQ(KOVA_QB5590_GetModelInfo(instance.id, unit, &info), KOVA_QB5590_NOT_INITIALIZED);
    EXPECT_EQ(KOVA_QB5590_Process(instance.id, unit, inputs), KOVA_QB5590_NOT_INITIALIZED);
    EXPECT_EQ(KOVA_QB5590_GetStatus(instance.id, unit, &status), KOVA_QB5590_NOT_INITIALIZED);
    EXPECT_EQ(KOVA_QB5590_GetOutput(instance.id, unit, outputs, nullptr),
              KOVA_QB5590_NOT_INITIALIZED);
  }
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 4, inputs), KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_GetModelInfo(instance.id, 4, &info), KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 2, inputs), KOVA_QB5590_OK);

  // Release closes the board and every processor handle and returns unit 2 to the uninitialized
  // state.
  KOVA_QB5590_Release(instance.id);
  EXPECT_EQ(board.open_handles(), 0);
  EXPECT_EQ(KOVA_QB5590_GetModelInfo(instance.id, 2, &info), KOVA_QB5590_NOT_INITIALIZED);
}

// The model goes to its cluster's record with the counters and the busy
// flag cleared, before the cluster program is started.
TEST_F(QB5590EchoBoard, TheRecordIsPreparedBeforeTheClusterProgramStarts) {
  const Model model = AbsModel(4, 4, 2);
  // Poisons the record's first words and the busy flag with 0xDEAD, so the zeros read back prove
  // the back end cleared them.
  for (std::uint32_t address : {kRecord, kRecord + 4, kRecord + 24, kBusy}) {
    board.poke(1, address, 0xDEAD);
  }
  Instance instance;
  ASSERT_EQ(instance.Initialize(nullptr, &model), KOVA_QB5590_OK);
  for (std::uint32_t k = 0; k < 6; ++k) EXPECT_EQ(board.peek(1, kRecord + 24 + 4 * k), 0u);
  EXPECT_EQ(board.peek(1, kBusy), 0u);
  // One handshake so far: the cluster program's start.
  EXPECT_EQ(board.peek(1, kRecord), 1u);
  for (std::size_t k = 0; k < model.size(); ++k) {
    ASSERT_EQ(board.peek(1, kModelHeader + 4 * static_cast<std::uint32_t>(k)), model[k]) << k;
  }
  const auto writes = board.Events('W');
  const auto loads = board.Events('L');
  ASSERT_FALSE(writes.empty());
  ASSERT_EQ(loads.size(), 5u);
  std::uint32_t model_write = 0;
  // Walks the log in order: every control-processor load must come after the write of the model
  // header.
  for (std::uint32_t k = 0; k < board.event_count(); ++k) {
    std::uint32_t cluster, core, address, count;
    const char kind = board.event(k, &cluster, &core, &address, &count);
    if (kind == 'W' && address == kModelHeader) model_write = k;
    if (kind == 'L' && core == 0xFFFFFFFFu) {
      EXPECT_GT(k, model_write);
    }
  }
  // Zero would mean the model header was never written, or was the very first event.
  EXPECT_NE(model_write, 0u);
}

// The rows of a multi-unit input go to the four clusters a quarter each,
// rounded up, clusters 3, 2, 1 giving one back while too many; a one-row
// input goes whole to every cluster.
TEST_F(QB5590EchoBoard, MultiUnitInputRowsAreSplitBetweenTheClusters) {
  // Rows per cluster are ceil(height / 4), then clusters 3, 2, 1 drop one each while the sum is
  // too large. Height 7: 2 each makes 8, cluster 3 drops one, giving 2,2,2,1 from rows 0,2,4,6.
  // Height 5: 8 minus 3 gives 2,1,1,1. Height 2: 1 each is 4, clusters 3 and 2 drop one, giving
  // 1,1,0,0. Height 1 goes whole to all four.
  const struct {
    std::uint32_t height;
    std::uint32_t rows[4];
    std::uint32_t first[4];
  } cases[] = {
      {7, {2, 2, 2, 1}, {0, 2, 4, 6}},
      {5, {2, 1, 1, 1}, {0, 2, 3, 4}},
      {2, {1, 1, 0, 0}, {0, 1, 2, 2}},
      {1, {1, 1, 1, 1}, {0, 0, 0, 0}},
  };
  constexpr std::uint32_t kWidth = 3, kDepth = 2, kRow = kWidth * kDepth;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    board.reset();
    const Model model = AbsModel(kWidth, c.height, kDepth, true);
    Instance instance;
    ASSERT_EQ(instance.Initialize(&model), KOVA_QB5590_OK);
    std::vector<float> input(c.height * kRow);
    // Distinct non-zero values, so any row sent to the wrong cluster or offset fails the
    // comparison.
    for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<float>(k + 1);
    const float* inputs[1] = {input.data()};
    // Only events logged after this point belong to the frame.
    const std::uint32_t before = board.event_count();
    ASSERT_EQ(KOVA_QB5590_Process(instance.id, 0, inputs), KOVA_QB5590_OK);

    for (std::uint32_t cluster = 0; cluster < 4; ++cluster) {
      SCOPED_TRACE(cluster);
      // Two handshakes around the rows, even for a cluster without rows.
      EXPECT_EQ(board.peek(cluster, kRecord), 1u + 2u);
      const std::uint32_t address = board.TensorAddress(cluster, false, 0);
      std::uint32_t written = 0;
      // Adds up every write this frame made to the cluster's input tensor address.
      for (std::uint32_t k = before; k < board.event_count(); ++k) {
        std::uint32_t at_cluster, core, at, count;
        if (board.event(k, &at_cluster, &core, &at, &count) == 'W' && at_cluster == cluster &&
            at == address) {
          written += count;
        }
      }
      EXPECT_EQ(written, c.rows[cluster] * kRow);
      for (std::uint32_t k = 0; k < c.rows[cluster] * kRow; ++k) {
        float value;
        const std::uint32_t word = board.peek(cluster, address + 4 * k);
        // The board holds raw words; memcpy reads them back as the floats that were sent.
        std::memcpy(&value, &word, sizeof value);
        ASSERT_EQ(value, input[c.first[cluster] * kRow + k]) << k;
      }
    }
    // The model is driven through unit 0 alone; its description is there
    // for every unit.
    std::uint32_t status = 0;
    float output[64];
    float* outputs[1] = {output};
    KOVA_MODEL_INFO info{};
    // A multi-unit model answers only through unit 0: frame, status and output calls on unit 1 are
    // bad parameters, but its model info is given.
    EXPECT_EQ(KOVA_QB5590_Process(instance.id, 1, inputs), KOVA_QB5590_INVALID_FUNC_PARAMETER);
    EXPECT_EQ(KOVA_QB5590_GetStatus(instance.id, 1, &status), KOVA_QB5590_INVALID_FUNC_PARAMETER);
    EXPECT_EQ(KOVA_QB5590_GetOutput(instance.id, 1, outputs, nullptr),
              KOVA_QB5590_INVALID_FUNC_PARAMETER);
    ASSERT_EQ(KOVA_QB5590_GetModelInfo(instance.id, 1, &info), KOVA_QB5590_OK);
    EXPECT_EQ(info.is_multi_unit, 1u);
  }
}

TEST_F(QB5590EchoBoard, AFrameIsRefusedWhileTheUnitIsBusy) {
  const Model model = AbsModel(4, 2, 2);
  Instance instance;
  ASSERT_EQ(instance.Initialize(&model), KOVA_QB5590_OK);
  // Setting the flag on cluster 0 makes the unit busy: GetStatus reports 1 and Process returns
  // INCOMPLETE without writing.
  board.poke(0, kBusy, 1);
  std::uint32_t status = 0;
  ASSERT_EQ(KOVA_QB5590_GetStatus(instance.id, 0, &status), KOVA_QB5590_OK);
  EXPECT_EQ(status, 1u);
  const std::uint32_t writes = static_cast<std::uint32_t>(board.Events('W').size());
  const float input[4 * 2 * 2] = {};
  const float* inputs[1] = {input};
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 0, inputs), KOVA_QB5590_INCOMPLETE);
  EXPECT_EQ(board.Events('W').size(), writes);
  board.poke(0, kBusy, 0);
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 0, inputs), KOVA_QB5590_OK);
  const float* missing[1] = {nullptr};
  // A null input pointer and a null status pointer are both refused.
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 0, missing), KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_GetStatus(instance.id, 0, nullptr), KOVA_QB5590_INVALID_FUNC_PARAMETER);
}

// Outputs are stored with an even number of floats per pixel; an odd depth
// is delivered without the padding float. The board supplies the rate.
TEST_F(QB5590EchoBoard, OutputsAreDeliveredWithTheirOwnDepth) {
  for (std::uint32_t depth : {3u, 4u, 1u}) {
    SCOPED_TRACE(depth);
    board.reset();
    constexpr std::uint32_t kWidth = 3, kHeight = 2;
    const Model model = AbsModel(kWidth, kHeight, depth);
    Instance instance;
    ASSERT_EQ(instance.Initialize(&model), KOVA_QB5590_OK);
    // Depth rounded up to even: 3 is stored as 4, 4 as 4, 1 as 2.
    const std::uint32_t stored_depth = (depth + 1) / 2 * 2;
    const std::uint32_t address = board.TensorAddress(0, true, 0);
    std::vector<float> expected;
    for (std::uint32_t pixel = 0; pixel < kWidth * kHeight; ++pixel) {
      for (std::uint32_t c = 0; c < stored_depth; ++c) {
        // Padding floats are -1, so any padding copied into the output would show in the
        // comparison.
        const float value = c < depth ? static_cast<float>(pixel * 10 + c) : -1.0f;
        std::uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        board.poke(0, address + 4 * (pixel * stored_depth + c), word);
        if (c < depth) expected.push_back(value);
      }
    }
    const double rate = 123.5;
    std::uint32_t rate_words[2];
    std::memcpy(rate_words, &rate, sizeof rate);
    // The rate is a double in two consecutive words at record offsets 48 and 52, copied in host
    // byte order.
    board.poke(0, kRecord + 48, rate_words[0]);
    board.poke(0, kRecord + 52, rate_words[1]);

    // The guard still reading 7 afterwards proves exactly expected.size() floats were written.
    std::vector<float> output(expected.size() + 1, 7.0f);  // one guard float
    float* outputs[1] = {output.data()};
    double fps = 0;
    ASSERT_EQ(KOVA_QB5590_GetOutput(instance.id, 0, outputs, &fps), KOVA_QB5590_OK);
    EXPECT_EQ(fps, rate);
    EXPECT_EQ(output.back(), 7.0f);
    output.pop_back();
    EXPECT_EQ(output, expected);
    float* skipped[1] = {nullptr};  // a null output is left out
    EXPECT_EQ(KOVA_QB5590_GetOutput(instance.id, 0, skipped, nullptr), KOVA_QB5590_OK);
  }
}

TEST_F(QB5590EchoBoard, TheDebugBufferIsReadUpToItsSize) {
  const Model model = AbsModel(4, 2, 2);
  Instance instance;
  ASSERT_EQ(instance.Initialize(nullptr, nullptr, nullptr, &model), KOVA_QB5590_OK);
  // 1025 words, one more than the read takes, valued k+1, are placed from record offset 64 on
  // cluster 3.
  for (std::uint32_t k = 0; k < 1025; ++k) board.poke(3, kRecord + 64 + 4 * k, k + 1);
  std::vector<float> buffer(5000, 0.0f);
  const std::uint32_t before = board.event_count();
  ASSERT_EQ(KOVA_QB5590_ReadDebugBuffer(instance.id, 3, buffer.data(), 5000), KOVA_QB5590_OK);
  std::uint32_t words = 0;
  for (std::uint32_t k = before; k < board.event_count(); ++k) {
    std::uint32_t cluster, core, address, count;
    if (board.event(k, &cluster, &core, &address, &count) == 'R') words += count;
  }
  // The read stops at 1024 words although the caller offered 5000: word 1023 holds 1024 as bits
  // and buffer[1024] keeps its 0.
  EXPECT_EQ(words, 1024u);
  std::uint32_t last;
  std::memcpy(&last, &buffer[1023], sizeof last);
  EXPECT_EQ(last, 1024u);
  EXPECT_EQ(buffer[1024], 0.0f);
  // Every unit's record is there to read, loaded or not.
  EXPECT_EQ(KOVA_QB5590_ReadDebugBuffer(instance.id, 0, buffer.data(), 4),
            KOVA_QB5590_NOT_INITIALIZED);
  // Unit 4 is out of range and a null buffer is refused, both as bad parameters.
  EXPECT_EQ(KOVA_QB5590_ReadDebugBuffer(instance.id, 4, buffer.data(), 4),
            KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_ReadDebugBuffer(instance.id, 3, nullptr, 4),
            KOVA_QB5590_INVALID_FUNC_PARAMETER);
}

// A board that stops answering ends the handshake after the time limit with
// the handshake's code; the instance keeps working once the board answers.
TEST_F(QB5590EchoBoard, AHandshakeThatIsNotAnsweredEndsAfterTheTimeLimit) {
  // 50 ms keeps the unanswered handshakes below short.
  kova::SetHandshakeTimeLimitForTesting(std::chrono::milliseconds(50));
  const Model model = AbsModel(4, 2, 2);
  {
    Instance instance;
    // With answering off, Initialize gives up with MEMORY_WRITE_ERROR and closes every handle it
    // opened.
    board.answer(0);
    EXPECT_EQ(instance.Initialize(&model), KOVA_QB5590_MEMORY_WRITE_ERROR);
    EXPECT_EQ(board.open_handles(), 0);
  }
  Instance instance;
  board.answer(1);
  ASSERT_EQ(instance.Initialize(&model), KOVA_QB5590_OK);
  const float input[4 * 2 * 2] = {};
  const float* inputs[1] = {input};
  board.answer(0);
  const auto start = std::chrono::steady_clock::now();
  // The failure takes at least the full limit, so the back end waited before giving up.
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 0, inputs), KOVA_QB5590_MEMORY_WRITE_ERROR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  // The board and cluster 0's five processors stay open after the failed frame.
  EXPECT_EQ(board.open_handles(), 6);  // a frame's failure leaves the board loaded
  board.answer(1);
  // The host's count ran one ahead; the board answers from there on.
  board.poke(0, kRecord + 4, board.peek(0, kRecord));
  EXPECT_EQ(KOVA_QB5590_Process(instance.id, 0, inputs), KOVA_QB5590_OK);
}

TEST_F(QB5590EchoBoard, BlinkLoadsItsProgramAndClosesItsAccess) {
  Instance instance;
  // One load of 3757 words, on cluster 0, core 0.
  ASSERT_EQ(KOVA_QB5590_Blink(instance.id, 0), KOVA_QB5590_OK);
  const auto loads = board.Events('L');
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].cluster, 0u);
  EXPECT_EQ(loads[0].core, 0u);
  EXPECT_EQ(loads[0].count, 3757u);
  EXPECT_EQ(board.open_handles(), 1);  // the board, until Release
  // Board 1 does not exist; the call ends with no handle open, closing the board Blink kept.
  EXPECT_EQ(KOVA_QB5590_Blink(instance.id, 1), KOVA_QB5590_NO_BOARD);
  EXPECT_EQ(board.open_handles(), 0);
}

TEST_F(QB5590EchoBoard, CountsAndRefusesWhatItCannotTake) {
  Instance instance;
  std::uint32_t count = 7;
  // Preset to 7 so the echoed single board is seen to overwrite it.
  ASSERT_EQ(KOVA_QB5590_GetBoardCount(instance.id, &count), KOVA_QB5590_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(KOVA_QB5590_GetBoardCount(instance.id, nullptr), KOVA_QB5590_INVALID_FUNC_PARAMETER);
  const Model model = AbsModel(4, 2, 2);
  const std::uint32_t* data[4] = {model.data()};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size())};
  // Board 1 is past the one echo board, so NO_BOARD; null model or size arrays, id 0 and an id
  // 1000 past this one are bad parameters.
  EXPECT_EQ(KOVA_QB5590_Initialize(instance.id, 1, data, sizes), KOVA_QB5590_NO_BOARD);
  EXPECT_EQ(KOVA_QB5590_Initialize(instance.id, 0, nullptr, sizes),
            KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_Initialize(instance.id, 0, data, nullptr),
            KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_Initialize(0, 0, data, sizes), KOVA_QB5590_INVALID_FUNC_PARAMETER);
  EXPECT_EQ(KOVA_QB5590_GetBoardCount(instance.id + 1000, &count),
            KOVA_QB5590_INVALID_FUNC_PARAMETER);
}

}  // namespace
