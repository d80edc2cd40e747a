// Frames of hand-built models of the light kinds through the simulator's
// flat functions, checked against numpy's results (fixtures/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "float_comparison.h"
#include "model_builder.h"
#include "simulator_session.h"

namespace kova::testing {
namespace {

// Builds small models with ModelBuilder and runs them on the simulator through SimulatorSession
// and the KOVA_SIMULATOR_ functions. The results are compared with numpy's fixtures through
// ExpectWithin, whose tolerance 0 means bit-exact. The LightKindCases table is the shared source
// of models: several tests look cases up by their reference name, build them on a 5-wide, 10-high,
// 3-deep input, and compare against the fixture of that name. Other tests probe single- and
// multi-unit edge cases, such as one-pixel or one-row tensors, concurrent units, busy status and
// the debug buffer, with expected values computed inline.
constexpr std::uint32_t kWidth = 5, kHeight = 10, kDepth = 3;

// One model recipe: reference names both the fixture file and the trace label, build adds nodes
// and outputs to the given builder starting from the input's id, and tolerance is passed to
// ExpectWithin.
struct LightKindCase {
  const char* reference;
  std::function<void(ModelBuilder&, std::uint32_t input)> build;
  float tolerance;  // 0: bit-exact
};

// Loads one model into unit 0, runs one frame on the input after PadDepth, and returns output 0 of
// unit 0; a failed Initialize is only recorded, so the frame is still attempted.
std::vector<float> RunSingleInput(const std::vector<std::uint32_t>& model,
                                  const std::vector<float>& input, std::uint32_t depth) {
  SimulatorSession simulator;
  EXPECT_EQ(simulator.Initialize({model}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {PadDepth(input, depth)});
  return simulator.Output(0, 0);
}

// Built once as a function-local static; other tests find cases by comparing reference strings, so
// renaming a reference means updating their name lists too.
const std::vector<LightKindCase>& LightKindCases() {
  static const std::vector<LightKindCase> cases = {
      {"abs_clip", [](ModelBuilder& m, std::uint32_t x) { m.Output(m.Clip(m.Abs(x), 0.5f, 2.5f)); },
       0.0f},
      {"sigmoid", [](ModelBuilder& m, std::uint32_t x) { m.Output(m.Sigmoid(x)); }, 1e-6f},
      {"scale_leaky",
       [](ModelBuilder& m, std::uint32_t x) {
         // The two lists hold one value per channel, three for kDepth.
         m.Output(m.Scale(x, {2.0f, -0.5f, 1.5f}, {0.25f, 1.0f, -3.0f}, 0.1f));
       },
       0.0f},
      {"global_average_pool",
       [](ModelBuilder& m, std::uint32_t x) { m.Output(m.GlobalAveragePool(x)); }, 1e-6f},
      {"concat_rows",
       [](ModelBuilder& m, std::uint32_t x) {
         // Axis 0, 1 and 2 pair with the concat_rows, concat_columns and concat_channels fixtures;
         // the multi-unit test below leaves concat_rows out of its list.
         m.Output(m.Concat({m.Abs(x), x}, 0));
       },
       0.0f},
      {"concat_columns",
       [](ModelBuilder& m, std::uint32_t x) {
         m.Output(m.Concat({m.Abs(x), x}, 1));
       },
       0.0f},
      {"concat_channels",
       [](ModelBuilder& m, std::uint32_t x) {
         m.Output(m.Concat({m.Abs(x), x}, 2));
       },
       0.0f},
  };
  return cases;
}

TEST(SimulatorFramesTest, LightKindsMatchNumpy) {
  const std::vector<float> input = ReadFixture("input");
  for (const LightKindCase& c : LightKindCases()) {
    SCOPED_TRACE(c.reference);
    ModelBuilder model;
    // Input returns the input's id, which the recipe uses as the source of its first node.
    c.build(model, model.Input(kWidth, kHeight, kDepth));
    // Depth-3 outputs come back with 3 floats per pixel, like numpy's.
    ExpectWithin(RunSingleInput(model.Build(), input, kDepth), ReadFixture(c.reference),
                 c.tolerance);
  }
}

TEST(SimulatorFramesTest, FlattenMatchesNumpyChannelMajorOrder) {
  ModelBuilder model;
  // A 4-wide, 2-high input keeps the flatten small; the fixture holds the channel-major order
  // numpy produces.
  model.Output(model.Flatten(model.Input(4, 2, kDepth)));
  ExpectWithin(RunSingleInput(model.Build(), ReadFixture("flatten_input"), kDepth),
               ReadFixture("flatten"), 0.0f);
}

TEST(SimulatorFramesTest, InputNarrowerThanItsBufferIsMovedIntoPlace) {
  ModelBuilder model;
  model.Output(
      model.Clip(model.Abs(model.Input(kWidth, kHeight, kDepth, /*left_margin=*/2)), 0.5f, 2.5f));
  ExpectWithin(RunSingleInput(model.Build(), ReadFixture("input"), kDepth), ReadFixture("abs_clip"),
               0.0f);
}

TEST(SimulatorFramesTest, KindsWithoutAHandlerAreRefusedAtLoading) {
  ModelBuilder model;
  const std::uint32_t x = model.Input(kWidth, kHeight, kDepth);
  // Adds a function of a kind with no handler; loading must refuse the whole model even though its
  // other nodes and output are valid.
  model.Other(ddr::unknown, x);
  model.Output(model.Clip(model.Abs(x), 0.5f, 2.5f));
  SimulatorSession simulator;
  EXPECT_EQ(simulator.Initialize({model.Build()}), KOVA_SIMULATOR_MODEL_LOADING_ERROR);
}

// All four cores' strips of a one-pixel-wide tensor have width 1; only core
// 0's lies inside it. Global average pooling sums whatever the cores hand
// in, so a strip read past the tensor would show in the mean.
TEST(SimulatorFramesTest, OnePixelWideTensorUsesOnlyTheFirstCore) {
  std::vector<float> column(6 * kDepth);
  // Values run from -7 to 10 over the 18 floats, so Abs changes some of them and the mean over the
  // column differs from the mean of the raw values.
  for (std::size_t i = 0; i < column.size(); ++i) column[i] = static_cast<float>(i) - 7.0f;
  ModelBuilder model;
  const std::uint32_t x = model.Input(1, 6, kDepth);
  model.Output(model.GlobalAveragePool(model.Abs(x)));
  // Outputs are numbered in the order of the Output calls: 0 is the mean and 1 is the sigmoid.
  model.Output(model.Sigmoid(x));
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({model.Build()}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {PadDepth(column, kDepth)});
  const std::vector<float> mean = simulator.Output(0, 0);
  const std::vector<float> sigmoid = simulator.Output(0, 1);
  for (std::uint32_t c = 0; c < kDepth; ++c) {
    double sum = 0;
    // Values lie pixel by pixel with channels innermost: row r, channel c is at r * kDepth + c.
    for (std::uint32_t r = 0; r < 6; ++r) sum += std::fabs(column[r * kDepth + c]);
    EXPECT_NEAR(mean[c], sum / 6.0, 1e-5) << c;
  }
  for (std::size_t i = 0; i < column.size(); ++i) {
    EXPECT_NEAR(sigmoid[i], 1.0 / (1.0 + std::exp(-static_cast<double>(column[i]))), 1e-6) << i;
  }
}

TEST(SimulatorFramesTest, MultiUnitSplitsRowsAndMatchesSingleUnit) {
  const std::vector<float> input = ReadFixture("input");
  // Scale takes its constants from cluster 0's image; the concatenations
  // join each cluster's own rows.
  for (const char* reference : {"abs_clip", "sigmoid", "scale_leaky", "global_average_pool",
                                "concat_columns", "concat_channels"}) {
    SCOPED_TRACE(reference);
    const LightKindCase* found = nullptr;
    for (const auto& c : LightKindCases()) {
      // The lookup keeps the last match; every name in the list above occurs in LightKindCases.
      if (std::string(c.reference) == reference) found = &c;
    }
    ModelBuilder model;
    found->build(model, model.Input(kWidth, kHeight, kDepth));
    SimulatorSession simulator;
    ASSERT_EQ(simulator.Initialize({model.Build(/*multi_unit=*/true)}), KOVA_SIMULATOR_OK);
    KOVA_MODEL_INFO info{};
    ASSERT_EQ(KOVA_SIMULATOR_GetModelInfo(simulator.id(), 0, &info), KOVA_SIMULATOR_OK);
    // A multi-unit model is addressed only through unit 0, so asking unit 1 for its status is a
    // parameter error.
    EXPECT_EQ(info.is_multi_unit, 1u);
    std::uint32_t status = 0;
    EXPECT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 1, &status),
              KOVA_SIMULATOR_INVALID_FUNC_PARAMETER);
    simulator.RunFrame(0, {PadDepth(input, kDepth)});
    // Partial means of the four clusters are added, so rounding may differ.
    ExpectWithin(simulator.Output(0, 0), ReadFixture(reference),
                 found->tolerance == 0.0f ? 0.0f : 1e-5f);
  }
}

// With one row, every cluster gets that row; the host never reads a second
// one from the caller's buffer (the sanitizer build checks the reads). With
// three rows the last cluster gets none, but still its handshake, without
// which it would never start the frame.
TEST(SimulatorFramesTest, MultiUnitInputsOfFewerRowsThanClusters) {
  for (std::uint32_t rows : {1u, 3u}) {
    SCOPED_TRACE(rows);
    std::vector<float> input;
    // With rows = 1 and a 3-wide, 2-deep input there are 6 values: 0, 1, -2, 3, -4, 5, giving 0
    // through 5 after Abs. These are passed without PadDepth.
    for (std::uint32_t i = 0; i < rows * 3 * 2; ++i)
      input.push_back(i % 2 == 0 ? -1.0f * i : 1.0f * i);
    ModelBuilder model;
    model.Output(model.Abs(model.Input(3, rows, 2)));
    SimulatorSession simulator;
    ASSERT_EQ(simulator.Initialize({model.Build(/*multi_unit=*/true)}), KOVA_SIMULATOR_OK);
    simulator.RunFrame(0, {input});
    const std::vector<float> output = simulator.Output(0, 0);
    // The same size as the input shows that no cluster's rows were added twice or lost.
    ASSERT_EQ(output.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) EXPECT_EQ(output[i], std::fabs(input[i])) << i;
  }
}

// A one-row tensor is held whole by every cluster of a multi-unit model, so
// is a flatten of it: gathering four copies would repeat the values (and
// overrun the output place), and averaging would count the row four times.
TEST(SimulatorFramesTest, MultiUnitOneRowResultsAreGatheredOnce) {
  constexpr std::uint32_t kColumns = 3;
  std::vector<float> row(kColumns * kDepth);
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = static_cast<float>(i % 2 == 0 ? -1.0 * i : 0.5 * i);
  ModelBuilder model;
  const std::uint32_t x = model.Input(kColumns, 1, kDepth);
  model.Output(model.Concat({model.Flatten(x), model.Flatten(model.Abs(x))}, 2));
  model.Output(model.GlobalAveragePool(x));
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({model.Build(/*multi_unit=*/true)}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {PadDepth(row, kDepth)});

  std::vector<float> flattened, means(kDepth, 0.0f);
  // The expected concat lists the flatten of x and then that of Abs(x); each is channel-major, so
  // channel 0 contributes row[0], row[3], row[6] (0, 1.5, -6) before channel 1.
  for (bool absolute : {false, true}) {
    for (std::uint32_t c = 0; c < kDepth; ++c) {
      for (std::uint32_t i = 0; i < kColumns; ++i) {
        const float v = row[i * kDepth + c];
        flattened.push_back(absolute ? std::fabs(v) : v);
      }
    }
  }
  EXPECT_EQ(simulator.Output(0, 0), flattened);
  const std::vector<float> pooled = simulator.Output(0, 1);
  for (std::uint32_t c = 0; c < kDepth; ++c) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < kColumns; ++i) sum += row[i * kDepth + c];
    // The mean is over kColumns values only; a row counted by four clusters would still fail if
    // their sums were added.
    EXPECT_NEAR(pooled[c], sum / kColumns, 1e-6) << c;
  }
}

TEST(SimulatorFramesTest, FourUnitsRunTheirOwnModels) {
  const std::vector<float> input = PadDepth(ReadFixture("input"), kDepth);
  const std::vector<const char*> references = {"abs_clip", "sigmoid", "scale_leaky",
                                               "global_average_pool"};
  std::vector<std::vector<std::uint32_t>> models;
  std::vector<float> tolerances;
  // Models are pushed in the order of references, so unit k runs references[k], and tolerances
  // stays parallel to both.
  for (const char* reference : references) {
    for (const auto& c : LightKindCases()) {
      if (std::string(c.reference) != reference) continue;
      ModelBuilder model;
      c.build(model, model.Input(kWidth, kHeight, kDepth));
      models.push_back(model.Build());
      tolerances.push_back(c.tolerance);
    }
  }
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize(models), KOVA_SIMULATOR_OK);
  const float* inputs[] = {input.data()};
  // Every unit is started before any is polled, so each unit's frame is started while the others
  // may still be running.
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    ASSERT_EQ(KOVA_SIMULATOR_Process(simulator.id(), unit, inputs), KOVA_SIMULATOR_OK);
  }
  for (std::uint32_t unit = 0; unit < 4; ++unit) {
    SCOPED_TRACE(references[unit]);
    std::uint32_t status = 1;
    while (status == 1)
      ASSERT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), unit, &status), KOVA_SIMULATOR_OK);
    ExpectWithin(simulator.Output(unit, 0), ReadFixture(references[unit]), tolerances[unit]);
  }
}

// A long chain keeps the cluster busy well past the end of Process.
TEST(SimulatorFramesTest, StatusReadsBusyUntilTheFrameIsDone) {
  // 256 x 256 x 4 floats through 60 sigmoids make the frame long enough that the first status read
  // still finds it busy.
  constexpr std::uint32_t kLinks = 60, kSide = 256, kChannels = 4;
  std::vector<float> input(std::size_t{kSide} * kSide * kChannels);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 17) - 8.0f;
  ModelBuilder model;
  std::uint32_t link = model.Input(kSide, kSide, kChannels);
  for (std::uint32_t i = 0; i < kLinks; ++i) link = model.Sigmoid(link);
  model.Output(link);
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({model.Build()}), KOVA_SIMULATOR_OK);

  const float* inputs[] = {input.data()};
  ASSERT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 0, inputs), KOVA_SIMULATOR_OK);
  std::uint32_t status = 0;
  ASSERT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_OK);
  EXPECT_EQ(status, 1u);
  // A second Process on a unit whose frame is still running is refused as incomplete.
  EXPECT_EQ(KOVA_SIMULATOR_Process(simulator.id(), 0, inputs), KOVA_SIMULATOR_INCOMPLETE);
  while (status == 1)
    ASSERT_EQ(KOVA_SIMULATOR_GetStatus(simulator.id(), 0, &status), KOVA_SIMULATOR_OK);

  const std::vector<float> output = simulator.Output(0, 0);
  // The first 17 inputs cover each value of i % 17 once, -8 through 8; the expected value uses the
  // same float formula and is compared exactly.
  for (std::size_t i = 0; i < 17; ++i) {
    float v = input[i];
    for (std::uint32_t k = 0; k < kLinks; ++k) v = 1.0f / (std::exp(-v) + 1.0f);
    EXPECT_EQ(output[i], v) << i;
  }
}

TEST(SimulatorFramesTest, DebugBufferGivesAtMostItsThousandTwentyFourWords) {
  ModelBuilder model;
  model.Output(model.Abs(model.Input(2, 2, 2)));
  SimulatorSession simulator;
  ASSERT_EQ(simulator.Initialize({model.Build()}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {std::vector<float>(8, -1.0f)});
  constexpr float kCanary = -999.0f;
  // The 5000-float buffer filled with a canary shows how many words the read wrote: only the first
  // 1024 may change.
  std::vector<float> buffer(5000, kCanary);
  ASSERT_EQ(KOVA_SIMULATOR_ReadDebugBuffer(simulator.id(), 0, buffer.data(), 5000),
            KOVA_SIMULATOR_OK);
  std::vector<std::uint32_t> words(1024);
  // The first 1024 words are copied as raw bits, so the checks below compare bit patterns rather
  // than float values.
  std::memcpy(words.data(), buffer.data(), 1024 * sizeof(float));
  EXPECT_EQ(words[0], 0u);  // the simulator counts no ticks
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[1023], 0xCCCCCCCCu);  // never written: the board's fill
  for (std::size_t i = 1024; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kCanary) << i;
}

}  // namespace
}  // namespace kova::testing
