// The runtime bridge, end to end on the host simulator: small ONNX networks
// compiled at run time, their outputs checked against numpy's.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board_session.h"
#include "description_checks.h"
#include "description_files.h"
#include "error_text.h"
#include "kova_compiler.h"
#include "model_files.h"
#include "result_names.h"

namespace kova::gui {
namespace {

using testing::errorOf;
using testing::ScratchFolder;

// Folder of the fixture files, taken from the KOVA_GUI_BRIDGE_FIXTURES macro.
const std::string kFixtures = KOVA_GUI_BRIDGE_FIXTURES;

std::vector<float> readFloats(const std::string& path) {
  const std::vector<char> bytes = readFileBytes(path);
  // A trailing partial float is dropped; the bytes are copied as they are, in the machine's byte
  // order.
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// NCHW (batch 1) to the simulator's interleaved layout of depth values per pixel.
std::vector<float> interleave(const std::vector<float>& planes, std::uint32_t width,
                              std::uint32_t height, std::uint32_t channels, std::uint32_t depth) {
  // depth may exceed channels, and the extra slots stay 0. Example with width 6 and depth 4:
  // channel 2 of pixel (1, 0) lands at (0 * 6 + 1) * 4 + 2 = 6.
  std::vector<float> pixels(std::size_t{width} * height * depth, 0.0f);
  for (std::uint32_t c = 0; c < channels; ++c)
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        pixels[(std::size_t{y} * width + x) * depth + c] =
            planes[(std::size_t{c} * height + y) * width + x];
  return pixels;
}

// Known result codes throw their name, others the number after KOVA_RESULT; for compiler codes
// only the prefix is checked, because more text follows the colon.
TEST(ResultNames, KnownCodesByNameOthersByNumber) {
  EXPECT_NO_THROW(checkResult(0));
  EXPECT_EQ(errorOf([] { checkResult(KOVA_RESULT_NO_BOARD); }), "KOVA_RESULT_NO_BOARD");
  EXPECT_EQ(errorOf([] { checkResult(KOVA_RESULT_UNKNOWN_ERROR); }), "KOVA_RESULT_UNKNOWN_ERROR");
  EXPECT_EQ(errorOf([] { checkResult(42); }), "KOVA_RESULT 42");
  EXPECT_NO_THROW(checkCompilerResult(0));
  EXPECT_EQ(errorOf([] {
              checkCompilerResult(KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION);
            }).rfind("KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION: ", 0),
            0u);
  EXPECT_EQ(errorOf([] { checkCompilerResult(9); }).rfind("KOVA_COMPILER_RESULT 9: ", 0), 0u);
}

TEST(ModelFiles, WordsDropATrailingPartWordAndMissingFilesAreNamed) {
  const ScratchFolder folder;
  // Seven bytes make one whole 4-byte word and three bytes left over, which are dropped; three
  // bytes make no word at all.
  EXPECT_EQ(
      readFileWords(folder.write("seven.bin", std::string("\x01\x00\x00\x00\x02\x00\x00", 7))),
      std::vector<std::uint32_t>{1});
  EXPECT_TRUE(readFileWords(folder.write("three.bin", "abc")).empty());
  const std::string missing = folder.path() + "/missing.bin";
  EXPECT_EQ(errorOf([&] { readFileWords(missing); }), "Unable to open input file: " + missing);
  // A folder cannot be read as a file and fails with the same text as a missing file.
  EXPECT_EQ(errorOf([&] { readFileBytes(folder.path()); }),
            "Unable to open input file: " + folder.path());
}

TEST(ModelFiles, SuffixChoosesCompileOrCompiledFile) {
  const ScratchFolder folder;
  // Suffixes match case-sensitively: this one is a compiled file, read as is.
  const std::string upper =
      folder.write("net.ONNX", std::string("\x05\x00\x00\x00\x06\x00\x00\x00", 8));
  EXPECT_EQ(loadModel(upper, 0), (std::vector<std::uint32_t>{5, 6}));
  // Loading net.cfg reaches for net.weights in the same folder, and that file's absence is the
  // error reported.
  const std::string cfg = folder.write("net.cfg", "[net]\n");
  EXPECT_EQ(errorOf([&] { loadModel(cfg, 0); }),
            "Unable to open input file: " + folder.path() + "/net.weights");
  // Unreadable .onnx content fails in the compiler, whose result code starts the text.
  EXPECT_EQ(errorOf([&] {
              loadModel(folder.write("bad.onnx", "not a model"), 0);
            }).rfind("KOVA_COMPILER_RESULT_", 0),
            0u);
}

// Failures keep the code's text on their first line, then name the step
// that failed, with its file or board, and what a person can do.
TEST(FailureTexts, NameTheFailedStepAndWhatToDo) {
  const ScratchFolder folder;
  const std::string bad = folder.write("bad.onnx", "not a model");
  const std::string compileError = errorOf([&] { loadModel(bad, 1); });
  EXPECT_EQ(compileError.rfind("KOVA_COMPILER_RESULT_", 0), 0u) << compileError;
  // The step sentence follows on its own line after the code's text.
  EXPECT_NE(compileError.find("\nCompiling " + bad + " for the QB3340 board family failed. "),
            std::string::npos)
      << compileError;

  BoardSession session;
  const std::string openError =
      errorOf([&] { session.open(std::vector<std::uint32_t>(64, 0x5a5a5a5a), "damaged.bin"); });
  EXPECT_EQ(openError.rfind("KOVA_RESULT_", 0), 0u) << openError;
  EXPECT_NE(openError.find("\nOpening the model damaged.bin on board 0 (simulator) failed. "),
            std::string::npos)
      << openError;
}

TEST(ModelFiles, QB3340BoardsCompileForTheirFamily) {
  // Expected compileTargetOf result for board types 0 to 7: 0 for types 1 and 3, 1 for every other
  // type.
  const int expected[8] = {1, 0, 1, 0, 1, 1, 1, 1};
  for (std::uint32_t type = 0; type < 8; ++type)
    EXPECT_EQ(compileTargetOf(type), expected[type]) << "board type " << type;
}

TEST(BoardSessionUnits, EveryUnitOnlyForSingleUnitModelsInParallelOnBoardsWithFourUnits) {
  // No model open: it counts as a single-unit model. The QB3340 family
  // (types 1 and 3) has unit 0 only.
  struct Case {
    BoardChoice choice;
    std::uint32_t units;
  };
  // Each case pairs a board choice with the units per instance it must give.
  for (const Case& c : {Case{{0, 0, 0}, 1}, Case{{0, 0, 1}, 4}, Case{{2, 0, 2}, 4},
                        Case{{2, 1, 0}, 1}, Case{{1, 0, 2}, 1}, Case{{3, 0, 1}, 1}}) {
    BoardSession session;
    session.choice = c.choice;
    EXPECT_EQ(session.unitsPerInstance(), c.units)
        << "type " << c.choice.boardType << ", parallel " << c.choice.parallelCount;
  }
}

class RuntimeBridge : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 6, kHeight = 4, kChannels = 3, kOutputs = 2;

  // The input is padded from 3 channels to depth 4 per pixel, 6 * 4 * 4 = 96 values.
  std::vector<float> input() const {
    return interleave(readFloats(kFixtures + "/conv_relu_input.bin"), kWidth, kHeight, kChannels,
                      4);
  }
  // numpy's answer in the runtime's output layout.
  std::vector<float> answer() const {
    // Outputs are not padded: depth equals the 2 output channels, 48 values in all.
    return interleave(readFloats(kFixtures + "/conv_relu_expected.bin"), kWidth, kHeight, kOutputs,
                      kOutputs);
  }
  static void expectNear(const std::vector<float>& actual, const std::vector<float>& wanted) {
    // Sizes first, so the loop never indexes past wanted.
    ASSERT_EQ(actual.size(), wanted.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
      EXPECT_NEAR(actual[i], wanted[i], 1e-5) << "value " << i;
  }
};

TEST_F(RuntimeBridge, OneFrameMatchesNumpy) {
  BoardSession session;
  session.open(loadModel(kFixtures + "/conv_relu.onnx", 0), "model");
  ASSERT_EQ(session.handles().size(), 1u);
  const NnShapes shapes = session.shapes();
  ASSERT_EQ(shapes.inputs.size(), 1u);
  ASSERT_EQ(shapes.outputs.size(), 1u);
  EXPECT_EQ(shapes.inputs[0].width, kWidth);
  EXPECT_EQ(shapes.inputs[0].height, kHeight);
  EXPECT_EQ(shapes.inputs[0].depth, kChannels);
  EXPECT_EQ(shapes.outputs[0].depth, kOutputs);
  EXPECT_EQ(session.unitsPerInstance(), 1u);

  NnOutputs outputs;
  prepareOutputs(shapes, outputs);
  double fps = -1;
  // Frame 0 on a single unit: submit, then collect the same frame, then drain before the session
  // is destroyed.
  session.submit(0, 1, input());
  session.collect(0, 1, outputs, fps);
  expectNear(outputs[0], answer());
  session.drain();
}

TEST_F(RuntimeBridge, WrongBuffersAreRefusedBeforeTheRuntimeReadsThem) {
  BoardSession session;
  session.open(loadModel(kFixtures + "/conv_relu.onnx", 0), "model");
  std::vector<float> shortInput = input();
  // One value short of the 96 the model needs, which submit refuses before the runtime sees it.
  shortInput.pop_back();
  EXPECT_EQ(errorOf([&] { session.submit(0, 1, shortInput); }),
            "The input tensor has 95 values; the model needs 96");
  session.submit(0, 1, input());
  // Three values where the model's one output needs 48.
  NnOutputs outputs(1, std::vector<float>(3));
  double fps = 0;
  EXPECT_EQ(errorOf([&] { session.collect(0, 1, outputs, fps); }),
            "The output buffers do not fit the model's outputs");
  session.drain();
}

TEST_F(RuntimeBridge, ModelsWithOtherThanOneInputAreRefused) {
  BoardSession session;
  EXPECT_EQ(errorOf([&] { session.open(loadModel(kFixtures + "/two_inputs.onnx", 0), "model"); }),
            "The model must have exactly one input");
}

// Model information the compiler never writes, as a crafted model file could
// make the runtime report it: the window passes exactly one tensor of the
// input's size and reads every output.
TEST(ModelInfoChecks, OnlyOneNonEmptyInputAndSomeOutputPass) {
  struct Case {
    const char* name;
    std::uint32_t inputCount, outputCount;
    KOVA_TENSOR_SHAPE input;
    const char* error;
  };
  for (const Case& c : {
           // "(no error)" is what errorOf gives when nothing is thrown; eight outputs pass, while
           // no output fails.
           Case{"one input, one output", 1, 1, {4, 4, 3}, "(no error)"},
           Case{"eight outputs", 1, 8, {4, 4, 3}, "(no error)"},
           Case{"no output", 1, 0, {4, 4, 3}, "Invalid zero-sized output"},
           Case{"no input", 0, 1, {4, 4, 3}, "The model must have exactly one input"},
           Case{"two inputs", 2, 1, {4, 4, 3}, "The model must have exactly one input"},
           Case{"zero width", 1, 1, {0, 4, 3}, "The model's input has a zero dimension"},
           Case{"zero height", 1, 1, {4, 0, 3}, "The model's input has a zero dimension"},
           Case{"zero depth", 1, 1, {4, 4, 0}, "The model's input has a zero dimension"},
       }) {
    // Value-initialised, so unset fields are zero; only the first input slot is filled, however
    // many inputs the case claims.
    KOVA_MODEL_INFO info{};
    info.input_count = c.inputCount;
    info.inputs[0] = c.input;
    info.output_count = c.outputCount;
    EXPECT_EQ(errorOf([&] { checkModelInfo(info); }), c.error) << c.name;
  }
}

TEST_F(RuntimeBridge, SingleUnitModelInParallelModeFillsFourUnitsBeforeCollecting) {
  // A single-unit model, written as a compiled file that loadModel reads as is.
  const std::vector<char> onnx = readFileBytes(kFixtures + "/conv_relu.onnx");
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  // Compiling to memory and writing the words out gives a .bin that loadModel reads without
  // compiling; the compiler's buffer is freed once written.
  ASSERT_EQ(KOVA_COMPILER_CompileONNX(0, KOVA_TARGET_BOARD_TYPE_QB5590, onnx.data(),
                                      static_cast<std::uint32_t>(onnx.size()), &model, &words),
            0);
  const ScratchFolder folder;
  const std::string compiled =
      folder.write("conv_relu.bin", std::string(reinterpret_cast<const char*>(model), words * 4));
  KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB5590, model);

  BoardSession session;
  // With parallelCount 1 a single-unit model takes four units per instance, as asserted below.
  session.choice.parallelCount = 1;  // the simulator alone, in parallel mode
  session.open(loadModel(compiled, 0), "model");
  ASSERT_EQ(session.modelInfo().is_multi_unit, 0u);
  const std::uint32_t units = session.unitsPerInstance();
  ASSERT_EQ(units, 4u);

  // Even frames carry the picture, odd ones a black picture, whose answer is
  // Relu of the bias alone: each collected output shows which frame it is.
  const std::vector<float> picture = input();
  const std::vector<float> black(picture.size(), 0.0f);
  std::vector<float> biasOnly(answer().size());
  // Interleaved with depth 2, even indices are channel 0, set to 0.25, and odd ones channel 1, set
  // to 0.
  for (std::size_t i = 0; i < biasOnly.size(); ++i) biasOnly[i] = i % kOutputs == 0 ? 0.25f : 0.0f;
  NnOutputs outputs;
  prepareOutputs(session.shapes(), outputs);
  // Frames may be in flight in every unit of every instance before the first is collected; here 4
  // * 1 = 4.
  const std::uint64_t slotCount = units * session.handles().size();
  std::uint64_t collected = 0;
  for (std::uint64_t f = 0; f < 9; ++f) {
    session.submit(f, units, f % 2 == 0 ? picture : black);
    if (f + 1 < slotCount) continue;
    // The collected frame lags the submitted one by slotCount - 1. Example: f = 3 collects frame 0
    // and f = 8 frame 5, six in all; frames 6 to 8 are left for drain.
    const std::uint64_t g = f + 1 - slotCount;
    double fps = -1;
    session.collect(g, units, outputs, fps);
    SCOPED_TRACE("frame " + std::to_string(g));
    // Even frames must match the picture's answer and odd ones the bias-only answer, so a frame
    // collected out of order fails.
    expectNear(outputs[0], g % 2 == 0 ? answer() : biasOnly);
    ++collected;
  }
  EXPECT_EQ(collected, 6u);
  session.drain();
}

TEST(DescriptionChecks, ClassifierLabelsFormatAndAnchorsMustFitTheModel) {
  NnDescription description{};
  description.format = 0;  // rgb
  description.neural_network = NEURAL_NETWORK_CLASSIFIER;
  description.labels = {"red", "green", "blue"};
  // Inputs, then outputs: an 8x8x3 picture and a 1x1x3 output, one value per label.
  const NnShapes shapes{{{8, 8, 3}}, {{1, 1, 3}}};
  EXPECT_NO_THROW(checkDescriptionFitsModel(description, shapes, false));
  description.labels.pop_back();
  EXPECT_EQ(errorOf([&] { checkDescriptionFitsModel(description, shapes, false); }),
            "Incorrect number of labels for classification");
  description.labels = {"red", "green", "blue"};
  // A one-channel input with the third argument true must give some error; only that an error
  // occurs is checked.
  const NnShapes intensityInput{{{8, 8, 1}}, {{1, 1, 3}}};
  EXPECT_NE(errorOf([&] { checkDescriptionFitsModel(description, intensityInput, true); }),
            "(no error)");
  description.neural_network = NEURAL_NETWORK_YOLO2;
  description.labels = {"red"};
  description.yolo_anchors = {1, 1};
  // One label gives 6 values per anchor, so depth 12 holds 2 anchors; yolo2 reads pairs 0 and 1,
  // which needs 4 numbers, but only 2 are listed.
  const NnShapes twoAnchors{{{8, 8, 3}}, {{4, 4, 12}}};
  EXPECT_EQ(errorOf([&] { checkDescriptionFitsModel(description, twoAnchors, false); }),
            "Not enough anchors in \"output/yolo_anchors\"");
}

}  // namespace
}  // namespace kova::gui
