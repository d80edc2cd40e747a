// kova_compiler_console run as a process, against the compiler library's own
// answers for the same files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "darknet_reference.h"
#include "kova_compiler.h"
#include "run_program.h"
#include "scratch_directory.h"

namespace kova::console::testing {
namespace {

// Compared whole with what the console prints, so any change of wording there must be made here
// too.
const std::string kUsage =
    "Usage: kova_qb5590_compiler_console BOARD_TYPE NN_TYPE SRC_FILENAME DST_FILENAME "
    "USE_MULTI_UNIT [WEIGHTS_FILENAME]\n\tBOARD_TYPE       - input network model type: QB3340 or "
    "QB5590 only\n\tNN_TYPE          - input network model type: ONNX or DARKNET only\n"
    "\tSRC_FILENAME     - source neural network model file name\n\tDST_FILENAME     - "
    "destination neural network model file name\n\tUSE_MULTI_UNIT\t- use multi unit flag (0 - "
    "not use, 1 - use)\n\tWEIGHTS_FILENAME - DarkNet weights file name\n";

// A network that both families compile, as WritesTheCompiledModelOfEitherFamily asserts.
const std::string kModel = std::string(KOVA_MODEL_FIXTURES) + "/conv_relu.onnx";

// What the library answers for an ONNX file: the model's bytes, or its
// last-error text.
struct LibraryAnswer {
  // Only model_bytes is filled when compiled is true, only error otherwise.
  bool compiled = false;
  std::string model_bytes;
  std::string error;
};

// Compiles in this process what the console compiles in its own; board_type 0 stands for QB3340
// and 1 for QB5590, as the tests pair them.
LibraryAnswer CompileInProcess(int board_type, const std::string& file, int use_multi_unit = 0) {
  const std::string source = ReadText(file);
  std::uint32_t* model = nullptr;
  std::uint32_t words = 0;
  LibraryAnswer answer;
  answer.compiled = KOVA_COMPILER_CompileONNX(use_multi_unit, board_type, source.data(),
                                              static_cast<std::uint32_t>(source.size()), &model,
                                              &words) == KOVA_COMPILER_RESULT_OK;
  if (answer.compiled)
    answer.model_bytes.assign(reinterpret_cast<const char*>(model), std::size_t{words} * 4);
  else
    answer.error = KOVA_COMPILER_GetLastError();
  // After the copy the library's buffer is no longer needed; on failure null is passed instead.
  KOVA_COMPILER_FreeModel(board_type, answer.compiled ? model : nullptr);
  return answer;
}

// directory_ is declared before destination_, so the scratch directory exists when destination_ is
// built from it.
class CompilerConsoleTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& arguments) const {
    return RunProgram(KOVA_COMPILER_CONSOLE, arguments);
  }

  void ExpectFailure(const std::vector<std::string>& arguments, const std::string& text) const {
    ExpectFailedRun(Run(arguments), text, destination_);
  }

  ScratchDirectory directory_;
  const std::string destination_ = directory_.File("model.kova");
};

TEST_F(CompilerConsoleTest, WrongArgumentsPrintTheUsage) {
  // Each list breaks one rule: four arguments, DARKNET without a weights file, a lower-case board,
  // a lower-case type, and a multi-unit flag of 2.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"QB5590", "ONNX", kModel, destination_},
           {"QB5590", "DARKNET", kModel, destination_, "0"},
           {"qb3340", "ONNX", kModel, destination_, "0"},
           {"QB5590", "onnx", kModel, destination_, "0"},
           {"QB5590", "ONNX", kModel, destination_, "2"},
       })
    ExpectFailure(arguments, kUsage);
}

TEST_F(CompilerConsoleTest, MissingInputFilesAreNamed) {
  const std::string missing = directory_.File("missing.onnx");
  ExpectFailure({"QB5590", "ONNX", missing, destination_, "0"},
                "File " + missing + " is not found.");
  // The weights file is checked as well: QB3340 with DARKNET names the missing weights file even
  // though the source exists.
  ExpectFailure({"QB3340", "DARKNET", kModel, destination_, "0", missing},
                "File " + missing + " is not found.");
}

TEST_F(CompilerConsoleTest, RefusedModelPrintsTheLibrarysLastError) {
  const std::string garbage = directory_.File("garbage.onnx");
  // The length is given so all 15 bytes are written: 3 escaped bytes and 12 characters.
  std::ofstream(garbage, std::ios::binary) << std::string("\x08\xff\x01 not a model", 15);
  for (int board_type : {0, 1}) {
    const LibraryAnswer answer = CompileInProcess(board_type, garbage);
    ASSERT_FALSE(answer.compiled);
    // A non-empty text is needed, or a console printing nothing could pass.
    ASSERT_NE(answer.error, "");
    ExpectFailure({board_type == 0 ? "QB3340" : "QB5590", "ONNX", garbage, destination_, "0"},
                  answer.error);
  }
}

// The console writes the model's words exactly as the library returns them.
TEST_F(CompilerConsoleTest, WritesTheCompiledModelOfEitherFamily) {
  for (int board_type : {0, 1}) {
    const char* board = board_type == 0 ? "QB3340" : "QB5590";
    const LibraryAnswer answer = CompileInProcess(board_type, kModel);
    // Both families compile this network, so the write path must be taken.
    ASSERT_TRUE(answer.compiled) << answer.error;
    // A sixth argument is ignored for ONNX.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {board, "ONNX", kModel, destination_, "0"},
             {board, "ONNX", kModel, destination_, "0", "ignored.weights"}}) {
      const ProgramResult result = Run(arguments);
      EXPECT_EQ(result.status, 0) << result.error;
      EXPECT_EQ(result.output, "Successful compilation!\n");
      EXPECT_EQ(ReadText(destination_), answer.model_bytes) << board;
      // Removed so each run of the pair must write the file afresh.
      std::filesystem::remove(destination_);
    }
    // A destination in a folder that does not exist cannot be opened.
    ExpectFailure({board, "ONNX", kModel, directory_.File("no/such/folder/model.kova"), "0"},
                  "Fail to create destination model file");
    // /dev/full takes the open but not the bytes; the console's -1 reaches the parent as exit
    // status 255.
    const ProgramResult full = Run({board, "ONNX", kModel, "/dev/full", "0"});
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.error, "Fail to write destination model file\n");
  }
}

TEST_F(CompilerConsoleTest, MultiUnitFlagReachesTheLibrary) {
  // The flag must change the model, or the console's passing it on could not be observed.
  const LibraryAnswer single = CompileInProcess(1, kModel, 0);
  const LibraryAnswer multi = CompileInProcess(1, kModel, 1);
  ASSERT_TRUE(multi.compiled) << multi.error;
  ASSERT_NE(multi.model_bytes, single.model_bytes);
  const ProgramResult result = Run({"QB5590", "ONNX", kModel, destination_, "1"});
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, "Successful compilation!\n");
  EXPECT_EQ(ReadText(destination_), multi.model_bytes);
}

// A DarkNet configuration and its weights file compile as the library
// compiles them in memory.
TEST_F(CompilerConsoleTest, WritesTheCompiledDarkNetModel) {
  const std::string cfg_text =
      "[net]\nwidth=8\nheight=8\nchannels=3\n\n[convolutional]\nbatch_normalize=1\nfilters=4\nsize=3\n"
      "stride=1\npad=1\nactivation=leaky\n\n[maxpool]\nsize=2\nstride=2\n";
  const ::kova::testing::DarkNetReference reference(cfg_text, 17);
  const std::vector<char>& weights = reference.weights();
  const std::string cfg = directory_.File("net.cfg");
  const std::string weights_file = directory_.File("net.weights");
  // Both files go to the scratch directory, so the console reads the same bytes the library is
  // given below.
  std::ofstream(cfg, std::ios::binary) << cfg_text;
  std::ofstream(weights_file, std::ios::binary)
      .write(weights.data(), static_cast<std::streamsize>(weights.size()));
  for (int board_type : {0, 1}) {
    std::uint32_t* model = nullptr;
    std::uint32_t words = 0;
    // The library's in-memory compile of the same text and weights is the expected file for each
    // family.
    ASSERT_EQ(KOVA_COMPILER_CompileDarkNet(
                  0, board_type, cfg_text.data(), static_cast<std::uint32_t>(cfg_text.size()),
                  weights.data(), static_cast<std::uint32_t>(weights.size()), &model, &words),
              KOVA_COMPILER_RESULT_OK)
        << KOVA_COMPILER_GetLastError();
    const std::string expected(reinterpret_cast<const char*>(model), std::size_t{words} * 4);
    // Freed right after its bytes are copied into expected.
    KOVA_COMPILER_FreeModel(board_type, model);
    const ProgramResult result = Run(
        {board_type == 0 ? "QB3340" : "QB5590", "DARKNET", cfg, destination_, "0", weights_file});
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.output, "Successful compilation!\n");
    EXPECT_EQ(ReadText(destination_), expected) << board_type;
    std::filesystem::remove(destination_);
  }
  // Weights cut short: the library's text for a source it cannot load.
  std::ofstream(weights_file, std::ios::binary)
      .write(weights.data(), static_cast<std::streamsize>(weights.size() - 4));
  // The convolution needs 4 biases, 12 batch-normalisation values and 4 * 3 * 3 * 3 = 108 filter
  // weights, 124 floats; one short leaves 123.
  ExpectFailure({"QB5590", "DARKNET", cfg, destination_, "0", weights_file},
                "Fail to load source model (section [convolutional] at line 6: the weights file "
                "runs out at this section: its weights take 124 floats, and the file holds 123 "
                "more)");
}

}  // namespace
}  // namespace kova::console::testing
