/*
 * Reads the fixture folders' cases.txt and expectations.txt, compiles each ONNX network, runs it
 * through the runtime's exports with RuntimeBoard and compares the results with numpy's float64
 * values. Where asked, it also compares them bit for bit with the emulator run directly on the
 * same Config Block. Data goes from the parsed shapes to Compile, then to RunThroughTheRuntime
 * (planar in, interleaved out), then to ExpectResults. CaseNamed and CachedCasesIn keep
 * function-static copies, so their fixture lists are read once per process. CheckFrameOrder drives
 * Process and ProcessStream on one board to check which frame's results each call hands back.
 */
#include "qb3340_network_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "compiled_network.h"
#include "kova/emulator/emu_tza.h"
#include "kova/qb3340/config_block.h"

namespace kova::qb3340_test {
namespace {

using emulator_test::ReadValues;

// Reads three whitespace-separated numbers in the order channels, height, width, as both the input
// shape and each result shape appear in cases.txt.
std::istream& operator>>(std::istream& in, Shape& shape) {
  return in >> shape.channels >> shape.height >> shape.width;
}

// Keeps the same channels, height, width order, narrowed to int for the emulator helpers.
emulator_test::Dims DimsOf(const Shape& shape) {
  return {static_cast<int>(shape.channels), static_cast<int>(shape.height),
          static_cast<int>(shape.width)};
}

// The case's results as the emulator gives them on its own, C x H x W.
std::vector<std::vector<float>> EmulatorResults(const std::vector<std::uint32_t>& model,
                                                const Case& c, const std::vector<float>& input) {
  // Each result gets one buffer, registered in both banks' slots, so the plane holds the result
  // whichever bank the engine writes.
  emulator::C_EMU_TZA engine;
  EXPECT_TRUE(engine.Init(model, false, false, ""));
  std::vector<std::vector<float>> planes(c.results.size());
  emulator::S_TZInfo destinations{};
  const auto& header = *reinterpret_cast<const qb3340::S_NNHeader*>(model.data());
  for (std::size_t r = 0; r < c.results.size(); ++r) {
    // The engine writes the header's size of each result.
    planes[r].assign(std::max<std::size_t>(
                         emulator_test::ChannelStride(DimsOf(c.results[r])) * c.results[r].channels,
                         static_cast<std::size_t>(header.result_size[r])),
                     0.0f);
    destinations.slots[emulator::kResultSlotsBank0 + r] = planes[r].data();
    destinations.slots[emulator::kResultSlotsBank1 + r] = planes[r].data();
  }
  // The raw .in values are turned into the emulator's planes here. FromPlanes then packs each
  // padded result back into dense C x H x W.
  EXPECT_TRUE(engine.Operate(emulator_test::ToPlanes(input, DimsOf(c.in)), destinations));
  std::vector<std::vector<float>> results;
  for (std::size_t r = 0; r < c.results.size(); ++r) {
    results.push_back(emulator_test::FromPlanes(planes[r].data(), DimsOf(c.results[r])));
  }
  return results;
}

}  // namespace

// The .out file holds all results back to back, so this result starts after the counts of those
// before it. For example, with counts 8 and 12, result 1 spans values [8, 20). A short file gives
// an empty vector, which ExpectResults reports as a size mismatch.
std::vector<double> Case::numpy(std::size_t result) const {
  const auto all = ReadValues<double>(folder + "/" + name + ".out");
  std::size_t first = 0;
  for (std::size_t r = 0; r < result; ++r) first += results[r].count();
  const std::size_t end = first + results[result].count();
  if (all.size() < end) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(first),
          all.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Each record is: name, input C H W, result count, then C H W for each result. One entry is reused
// across records, and resize sets its result count each time. Reading stops at end of file or at
// the first malformed record, and a missing file gives no cases.
std::vector<Case> CasesIn(const std::string& folder) {
  std::vector<Case> cases;
  Case entry;
  entry.folder = folder;
  std::ifstream list(folder + "/cases.txt");
  std::size_t count = 0;
  while (list >> entry.name >> entry.in >> count) {
    entry.results.resize(count);
    for (Shape& result : entry.results) list >> result;
    cases.push_back(entry);
  }
  return cases;
}

// Emulator fixtures come first, then the runtime models. This order is the order of the test
// parameters.
std::vector<Case> Cases() {
  std::vector<Case> cases = CasesIn(KOVA_EMULATOR_MODELS_DIR);
  for (Case& c : CasesIn(QB3340_RUNTIME_MODELS)) cases.push_back(std::move(c));
  return cases;
}

// Builds its copy on the first call and keeps it, so the returned reference stays valid. An
// unknown name throws instead of returning.
const Case& CaseNamed(const std::string& name) {
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    if (c.name == name) return c;
  }
  throw std::runtime_error("no case " + name);
}

// A compile failure is recorded without stopping the test, and the empty vector lets each caller
// decide whether to go on.
std::vector<std::uint32_t> Compile(const Case& c) {
  std::string error;
  auto model = emulator_test::CompileOnnxFile(c.onnx(), error);
  EXPECT_FALSE(model.empty()) << error;
  return model;
}

// The pitch rounds the width up to even: width 5 gives pitch 6, with the extra column left 0, and
// width 4 stays 4.
std::vector<float> PlanarInput(const std::vector<float>& values, const Shape& shape) {
  const std::size_t pitch = shape.width + shape.width % 2;
  std::vector<float> planar(std::size_t{shape.channels} * shape.height * pitch, 0.0f);
  for (std::size_t c = 0; c < shape.channels; ++c) {
    for (std::size_t y = 0; y < shape.height; ++y) {
      for (std::size_t x = 0; x < shape.width; ++x) {
        planar[(c * shape.height + y) * pitch + x] =
            values[(c * shape.height + y) * shape.width + x];
      }
    }
  }
  return planar;
}

// Only the first of the four model slots is filled. The Initialize result is stored, not asserted,
// so tests can expect a load error such as KOVA_RESULT_MODEL_LOADING_ERROR.
RuntimeBoard::RuntimeBoard(const std::vector<std::uint32_t>& model, std::uint32_t board_type) {
  const std::uint32_t* models[4] = {model.data(), nullptr, nullptr, nullptr};
  const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size()), 0, 0, 0};
  EXPECT_EQ(KOVA_Create(&handle_), KOVA_RESULT_OK);
  initialized_ = KOVA_Initialize(handle_, board_type, 0, 0, models, sizes);
}

KOVA_MODEL_INFO RuntimeBoard::Info() const {
  KOVA_MODEL_INFO info{};
  EXPECT_EQ(KOVA_GetModelInfo(handle_, 0, &info), KOVA_RESULT_OK);
  return info;
}

// Submits with Process or ProcessStream, then sizes each output from the model information (width
// x height x depth). Outputs are filled with NaN so any value the runtime leaves unwritten fails
// the comparison.
std::vector<std::vector<float>> RuntimeBoard::Run(const std::vector<float>& planar, bool stream,
                                                  double* fps) {
  const float* inputs[1] = {planar.data()};
  EXPECT_EQ((stream ? KOVA_ProcessStream : KOVA_Process)(handle_, 0, inputs), KOVA_RESULT_OK);
  const KOVA_MODEL_INFO info = Info();
  std::vector<std::vector<float>> results(info.output_count);
  std::vector<float*> outputs;
  for (std::uint32_t i = 0; i < info.output_count; ++i) {
    const KOVA_TENSOR_SHAPE& shape = info.outputs[i];
    results[i].assign(std::size_t{shape.width} * shape.height * shape.depth, NAN);
    outputs.push_back(results[i].data());
  }
  EXPECT_EQ(KOVA_GetOutput(handle_, 0, outputs.data(), fps), KOVA_RESULT_OK);
  return results;
}

namespace {

// The case's results through the runtime on the board type, interleaved;
// empty (with a failure) when it does not compile or load.
std::vector<std::vector<float>> RunThroughTheRuntime(const Case& c,
                                                     const std::vector<std::uint32_t>& model,
                                                     std::uint32_t board_type) {
  // Returns empty when the input file has the wrong count, the model is empty, the load fails or
  // the output count differs. A mismatch in the input shape alone is recorded but the run goes on.
  const auto input = ReadValues<float>(c.input());
  EXPECT_EQ(input.size(), c.in.count());
  if (model.empty() || input.size() != c.in.count()) return {};
  RuntimeBoard board(model, board_type);
  EXPECT_EQ(board.initialized(), KOVA_RESULT_OK);
  if (board.initialized() != KOVA_RESULT_OK) return {};
  const KOVA_MODEL_INFO info = board.Info();
  EXPECT_EQ(info.output_count, c.results.size());
  EXPECT_EQ(info.inputs[0].width, c.in.width);
  EXPECT_EQ(info.inputs[0].height, c.in.height);
  EXPECT_EQ(info.inputs[0].depth, c.in.channels);
  if (info.output_count != c.results.size()) return {};
  return board.Run(PlanarInput(input, c.in));
}

}  // namespace

// Actual values are interleaved at (y*W+x)*C+ch, and numpy's and the emulator's are planar at
// (ch*H+y)*W+x. For example, with C=3, H=2, W=2, the value at ch 1, y 0, x 1 is actual[4] and
// planar[5]. The reported counter goes up on every mismatch but prints only the first five, so the
// final EXPECT_EQ shows the total. The memcmp compares bits, so 0.0 against -0.0 counts as a
// mismatch.
void ExpectResults(const Case& c, const std::vector<std::vector<float>>& actual, double tolerance,
                   const std::vector<std::vector<float>>* emulated) {
  ASSERT_EQ(actual.size(), c.results.size());
  for (std::size_t r = 0; r < c.results.size(); ++r) {
    SCOPED_TRACE("result " + std::to_string(r));
    const Shape& shape = c.results[r];
    const auto expected = c.numpy(r);
    ASSERT_EQ(expected.size(), shape.count());
    ASSERT_EQ(actual[r].size(), shape.count());
    int reported = 0;
    for (std::size_t ch = 0; ch < shape.channels; ++ch) {
      for (std::size_t y = 0; y < shape.height; ++y) {
        for (std::size_t x = 0; x < shape.width; ++x) {
          const std::size_t planar = (ch * shape.height + y) * shape.width + x;
          const float got = actual[r][(y * shape.width + x) * shape.channels + ch];
          const double want = expected[planar];
          const bool near = std::fabs(got - want) <= tolerance * (1.0 + std::fabs(want));
          const bool same_bits =
              emulated == nullptr || std::memcmp(&got, &(*emulated)[r][planar], sizeof got) == 0;
          if ((!near || !same_bits) && reported++ < 5) {
            ADD_FAILURE() << "channel " << ch << " row " << y << " column " << x << ": " << got
                          << " vs numpy " << want
                          << (emulated != nullptr
                                  ? " and emulator " + std::to_string((*emulated)[r][planar])
                                  : "");
          }
        }
      }
    }
    EXPECT_EQ(reported, 0);
  }
}

// try_emplace adds an empty entry for a new folder, which is filled once. std::map nodes do not
// move, so earlier references stay valid.
const std::vector<Case>& CachedCasesIn(const std::string& folder) {
  static std::map<std::string, std::vector<Case>> by_folder;
  auto [entry, added] = by_folder.try_emplace(folder);
  if (added) entry->second = CasesIn(folder);
  return entry->second;
}

void CheckAgainstNumpy(const Case& c, std::uint32_t board_type, double tolerance) {
  const auto actual = RunThroughTheRuntime(c, Compile(c), board_type);
  if (!actual.empty()) ExpectResults(c, actual, tolerance, nullptr);
}

// The emulator gets the raw .in values, and the runtime's results must match its results bit for
// bit, besides being within 1e-5 of numpy's.
void CheckAgainstNumpyAndTheEmulator(const Case& c, std::uint32_t board_type) {
  const auto model = Compile(c);
  const auto actual = RunThroughTheRuntime(c, model, board_type);
  if (actual.empty()) return;
  const auto emulated = EmulatorResults(model, c, ReadValues<float>(c.input()));
  ExpectResults(c, actual, 1e-5, &emulated);
}

// Each line is a name, an outcome and an optional text, with its leading spaces stripped. When
// sweep is true only "either" lines are kept; when false, every other outcome is kept.
std::vector<Expectation> Expectations(const std::string& folder, bool sweep,
                                      const std::string& file) {
  std::vector<Expectation> expectations;
  std::ifstream list(folder + "/" + file);
  Expectation e;
  e.folder = folder;
  while (list >> e.name >> e.outcome) {
    std::getline(list, e.text);  // the rest of the line: a refusal's text
    e.text.erase(0, e.text.find_first_not_of(' '));
    if ((e.outcome == "either") == sweep) expectations.push_back(e);
  }
  return expectations;
}

// Returns true when the network compiled. For "refused" the model must be empty and the error must
// contain the text, so a compile that succeeds both fails and returns true. Any other compile
// failure is accepted only for "either". A compiled network with no matching case fails but still
// returns true.
bool CheckExpectation(const Expectation& e, double tolerance) {
  std::string error;
  const auto model = emulator_test::CompileOnnxFile(e.folder + "/" + e.name + ".onnx", error);
  if (e.outcome == "refused") {
    EXPECT_TRUE(model.empty());
    EXPECT_NE(error.find(e.text), std::string::npos) << error;
    return !model.empty();
  }
  if (model.empty()) {
    EXPECT_EQ(e.outcome, "either") << error;
    EXPECT_FALSE(error.empty());
    return false;
  }
  for (const Case& c : CachedCasesIn(e.folder)) {
    if (c.name != e.name) continue;
    const auto actual = RunThroughTheRuntime(c, model, KOVA_BOARD_TYPE_QB3340);
    if (!actual.empty()) ExpectResults(c, actual, tolerance, nullptr);
    return true;
  }
  ADD_FAILURE() << "no numpy answers for " << e.name;
  return true;
}

void CheckFrameOrder(std::uint32_t board_type) {
  const Case& c = CaseNamed("conv_three_branches");
  const auto model = Compile(c);
  ASSERT_FALSE(model.empty());
  const auto a = PlanarInput(ReadValues<float>(c.input()), c.in);
  // The negated input makes the two frames' results differ, which the ASSERT_NE below needs so
  // each returned set can be told apart.
  std::vector<float> b = a;
  for (float& value : b) value = -value;
  RuntimeBoard board(model, board_type);
  ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
  const auto of_a = board.Run(a);
  const auto of_b = board.Run(b);
  ASSERT_NE(of_a, of_b);
  EXPECT_EQ(board.Run(a), of_a);
  board.Run(a, true);  // hands out a set that no frame was submitted for
  // ProcessStream hands back the results of the frame submitted by the stream call before it (a),
  // not those of its own frame (b).
  EXPECT_EQ(board.Run(b, true), of_a);
  EXPECT_EQ(board.Run(b), of_b);
  // The previous call was a Process of b, so this stream call hands out b's results. The next one
  // then hands out a's.
  EXPECT_EQ(board.Run(a, true), of_b);
  EXPECT_EQ(board.Run(a, true), of_a);
}

}  // namespace kova::qb3340_test
