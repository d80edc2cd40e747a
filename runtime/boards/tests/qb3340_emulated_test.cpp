// ONNX networks compiled for the QB3340 family and run through the runtime
// on a back end built with the engine emulated on the host, against numpy's
// float64 answers (the emulator's fixtures and make_qb3340_runtime_models.py).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "compiled_network.h"
#include "kova.h"

namespace {

using kova::emulator_test::CompileOnnxFile;
using kova::emulator_test::ReadValues;

struct Shape {
  std::uint32_t channels = 0, height = 0, width = 0;
  std::size_t count() const { return std::size_t{channels} * height * width; }
};

struct Case {
  std::string folder, name;
  Shape in;
  std::vector<Shape> results;
  std::string Path(const std::string& suffix) const { return folder + "/" + name + suffix; }
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::istream& operator>>(std::istream& in, Shape& shape) {
  return in >> shape.channels >> shape.height >> shape.width;
}

// The emulator's networks have one result each; ours several.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  Case entry;
  entry.folder = KOVA_EMULATOR_MODELS_DIR;
  std::ifstream single(entry.folder + "/cases.txt");
  entry.results.resize(1);
  while (single >> entry.name >> entry.in >> entry.results[0]) cases.push_back(entry);
  entry.folder = QB3340_RUNTIME_MODELS;
  std::ifstream several(entry.folder + "/cases.txt");
  std::size_t count = 0;
  while (several >> entry.name >> entry.in >> count) {
    entry.results.resize(count);
    for (Shape& result : entry.results) several >> result;
    cases.push_back(entry);
  }
  return cases;
}

// C x H x W values in the planar layout the family takes: rows of even width.
std::vector<float> PlanarInput(const std::vector<float>& values, const Shape& shape) {
  const std::size_t pitch = shape.width + shape.width % 2;
  std::vector<float> planar(std::size_t{shape.channels} * shape.height * pitch, 0.0f);
  for (std::size_t c = 0; c < shape.channels; ++c) {
    for (std::size_t y = 0; y < shape.height; ++y) {
      for (std::size_t x = 0; x < shape.width; ++x) {
        planar[(c * shape.height + y) * pitch + x] = values[(c * shape.height + y) * shape.width + x];
      }
    }
  }
  return planar;
}

// A runtime instance on the emulated QB3340 board with a compiled model.
class EmulatedBoard {
 public:
  EmulatedBoard(const std::vector<std::uint32_t>& model, std::uint32_t board_type) {
    const std::uint32_t* models[4] = {model.data(), nullptr, nullptr, nullptr};
    const std::uint32_t sizes[4] = {static_cast<std::uint32_t>(model.size()), 0, 0, 0};
    EXPECT_EQ(KOVA_Create(&handle_), KOVA_RESULT_OK);
    initialized_ = KOVA_Initialize(handle_, board_type, 0, 0, models, sizes);
  }
  ~EmulatedBoard() { KOVA_Destroy(handle_); }

  KOVA_RESULT initialized() const { return initialized_; }
  KOVA_MODEL_INFO Info() const {
    KOVA_MODEL_INFO info{};
    EXPECT_EQ(KOVA_GetModelInfo(handle_, 0, &info), KOVA_RESULT_OK);
    return info;
  }
  // Runs one frame and returns every result, interleaved.
  std::vector<std::vector<float>> Run(const std::vector<float>& planar, bool stream = false) {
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
    double fps = -1;
    EXPECT_EQ(KOVA_GetOutput(handle_, 0, outputs.data(), &fps), KOVA_RESULT_OK);
    EXPECT_EQ(fps, 0.0) << "the emulated engine counts no ticks";
    return results;
  }

 private:
  std::uint32_t handle_ = 0;
  KOVA_RESULT initialized_ = KOVA_RESULT_UNKNOWN_ERROR;
};

class ThroughTheRuntime : public ::testing::TestWithParam<Case> {};

TEST_P(ThroughTheRuntime, MatchesNumpyInFloat32Tolerance) {
  const Case& c = GetParam();
  std::string error;
  const auto model = CompileOnnxFile(c.Path(".onnx"), error);
  ASSERT_FALSE(model.empty()) << error;
  const auto input = ReadValues<float>(c.Path(".in"));
  ASSERT_EQ(input.size(), c.in.count());
  EmulatedBoard board(model, KOVA_BOARD_TYPE_QB3340);
  ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
  const KOVA_MODEL_INFO info = board.Info();
  ASSERT_EQ(info.output_count, c.results.size());
  EXPECT_EQ(info.inputs[0].width, c.in.width);
  EXPECT_EQ(info.inputs[0].depth, c.in.channels);
  const auto actual = board.Run(PlanarInput(input, c.in));
  for (std::size_t r = 0; r < c.results.size(); ++r) {
    SCOPED_TRACE("result " + std::to_string(r));
    const Shape& shape = c.results[r];
    const auto expected = ReadValues<double>(
        c.results.size() == 1 && c.folder == KOVA_EMULATOR_MODELS_DIR ? c.Path(".out")
                                                                      : c.Path(".out" + std::to_string(r)));
    ASSERT_EQ(expected.size(), shape.count());
    ASSERT_EQ(actual[r].size(), shape.count());
    int reported = 0;
    for (std::size_t ch = 0; ch < shape.channels; ++ch) {
      for (std::size_t y = 0; y < shape.height; ++y) {
        for (std::size_t x = 0; x < shape.width; ++x) {
          const double want = expected[(ch * shape.height + y) * shape.width + x];
          const float got = actual[r][(y * shape.width + x) * shape.channels + ch];
          if (!(std::fabs(got - want) <= 1e-5 + 1e-5 * std::fabs(want)) && reported++ < 5) {
            ADD_FAILURE() << "channel " << ch << " row " << y << " column " << x << ": " << got
                          << " vs numpy " << want;
          }
        }
      }
    }
    EXPECT_EQ(reported, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, ThroughTheRuntime, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

const Case& CaseNamed(const std::string& name) {
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    if (c.name == name) return c;
  }
  throw std::runtime_error("no case " + name);
}

// Each Process hands out its own frame, whichever of the emulator's banks it
// wrote; each ProcessStream the frame of the call before, and a Process in
// between hands out its own without moving the stream on.
TEST(EmulatedFrames, ProcessAndProcessStreamHandOutTheRightFrame) {
  const Case& c = CaseNamed("conv_three_branches");
  std::string error;
  const auto model = CompileOnnxFile(c.Path(".onnx"), error);
  ASSERT_FALSE(model.empty()) << error;
  const auto a = PlanarInput(ReadValues<float>(c.Path(".in")), c.in);
  std::vector<float> b = a;
  for (float& value : b) value = -value;
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    SCOPED_TRACE(board_type);
    EmulatedBoard board(model, board_type);
    ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
    const auto of_a = board.Run(a);
    const auto of_b = board.Run(b);
    ASSERT_NE(of_a, of_b);
    EXPECT_EQ(board.Run(a), of_a);
    const auto zeros = std::vector<std::vector<float>>{
        std::vector<float>(of_a[0].size()), std::vector<float>(of_a[1].size()),
        std::vector<float>(of_a[2].size())};
    EXPECT_EQ(board.Run(a, true), zeros) << "nothing was streamed before";
    EXPECT_EQ(board.Run(b, true), of_a);
    EXPECT_EQ(board.Run(b), of_b);
    EXPECT_EQ(board.Run(a, true), of_b);
    EXPECT_EQ(board.Run(a, true), of_a);
  }
}

// With the engine on the host there is one board, which shows nothing.
TEST(EmulatedFrames, TheHostIsOneBoard) {
  for (std::uint32_t board_type : {KOVA_BOARD_TYPE_QB3340, KOVA_BOARD_TYPE_TZ_VARNEL}) {
    std::uint32_t count = 0;
    EXPECT_EQ(KOVA_GetBoardCount(board_type, &count), KOVA_RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(KOVA_Blink(board_type, 0), KOVA_RESULT_OK);
    EXPECT_EQ(KOVA_Blink(board_type, 1), KOVA_RESULT_NO_BOARD);
  }
}

// A model the emulator cannot build fails the load with the network
// creation code.
TEST(EmulatedFrames, AModelTheEngineRefusesFailsTheLoad) {
  std::string error;
  const auto model =
      CompileOnnxFile(std::string(KOVA_EMULATOR_MODELS_DIR) + "/conv_3x3_pad1_stride3.onnx", error);
  ASSERT_FALSE(model.empty()) << error;
  EmulatedBoard board(model, KOVA_BOARD_TYPE_QB3340);
  EXPECT_EQ(board.initialized(), KOVA_RESULT_NN_CREATION_ERROR);
}

}  // namespace
