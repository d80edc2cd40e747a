// ONNX files through the library's exported compile call for the QB3340
// family: every image keeps the format's rules, every refusal names its
// block.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../../../import/tests/refusal_text.h"
#include "compile_file.h"
#include "config_block_walker.h"
#include "kova_compiler.h"

namespace kova::qb3340_test {
namespace {

const std::string kModels = KOVA_COMPILE_MODELS_DIR;

using backends_test::Compiled;

Compiled CompileFile(const std::filesystem::path& path) {
  return backends_test::CompileOnnxFile(path, KOVA_TARGET_BOARD_TYPE_QB3340, false);
}

std::vector<std::filesystem::path> Models() {
  std::vector<std::filesystem::path> models;
  for (const std::string& folder : {kModels, kModels + "/node"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".onnx") models.push_back(entry.path());
    }
  }
  std::sort(models.begin(), models.end());
  return models;
}

void ExpectSoundImage(const Compiled& compiled) {
  const WalkedConfigBlock walked = WalkConfigBlock(compiled.words);
  EXPECT_TRUE(walked.faults.empty()) << walked.faults.front();
  EXPECT_FALSE(walked.blocks.empty());
}

// A refusal names its block and node, is the reader's text, or says the
// reader gave no node at all.
bool IsRefusalText(int code, const std::string& message) {
  const std::string text = WithoutRefusalTail(message);
  static const std::regex kBlockMessage(R"([A-Z][A-Za-z_ .:,0-9]+ Number=[0-9]+)");
  // The tail's space may be the one the reader's text ends with.
  if (code == KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR)
    return text.ends_with(" LoadEx() error. ") || text.ends_with(" LoadEx() error.");
  return code == KOVA_COMPILER_RESULT_INVALID_MODEL &&
         (std::regex_match(text, kBlockMessage) ||
          text == "Unsupported layer ConvTranspose for the QB3340 family" ||
          text == "Error MakeTZMemoryImage header total_size = 0");
}

// The hand-made networks of make_compile_models.py: "" compiles, else the
// refusal's text.
const std::pair<const char*, const char*> kNetworks[] = {
    {"abs", ""},
    {"sigmoid", ""},
    {"average_pool", ""},
    {"average_pool_padded_whole_plane", ""},
    {"conv_1x1_stride_2", ""},
    {"conv_5x5_leaky_relu", ""},
    {"conv_pads_strides_bias_relu", ""},
    {"flatten_gemm_33", ""},
    {"global_average_flatten_gemm", ""},
    {"max_pool", ""},
    // Padding above and below only: no pooling variant of the engine.
    {"max_pool_depth_1", "Wrong pad in MaxPooling Block Number=0"},
    {"mul_scalar", ""},
    {"sample_network", ""},
    // The engine computes nothing for a Slice, a Transpose or a Reshape: no
    // result may be one, no block read one (so a 2x2 stride-2 transposed
    // convolution, as the reader's 1x1 kernels, transposes, reshapes and
    // concatenation, is refused).
    {"slice_rows_and_columns", "Wrong is_output in Slice Block Number=0"},
    {"slice_three_dimensions", "Wrong is_output in Slice Block Number=0"},
    {"slice_attributes_three_dimensions", "Wrong is_output in Slice Block Number=0"},
    {"slice_whole_batch", "Wrong is_output in Slice Block Number=0"},
    // No transposed convolution: refused by the node's name.
    {"conv_deconv_relu", "Unsupported layer ConvTranspose for the QB3340 family"},
    // Grouped and depthwise convolutions are no engine convolution.
    {"conv_group_2", "Wrong group in Convolution Block Number=0"},
    {"depthwise", "Wrong group in Convolution Block Number=0"},
    // The engine combines two tensors, not a tensor and a constant.
    {"add_channel_constant", "Wrong Input For Add Block Number=1"},
    {"mul_row_broadcast", "Wrong Input For Mul Block Number=1"},
    // Only node 0 reads the network input.
    {"add_two_branches", "Wrong Input For Sigmoid Block Number=1"},
    {"clip", "Unsupported Block Number=0"},
    {"resize_nearest", "Unsupported Block Number=0"},
    {"sub_full_constant", "Unsupported Block Number=1"},
};

TEST(Qb3340CompileOnnx, HandMadeNetworksCompileOrAreRefusedWithTheirText) {
  for (const auto& [name, text] : kNetworks) {
    SCOPED_TRACE(name);
    const Compiled compiled = CompileFile(kModels + "/" + name + ".onnx");
    EXPECT_TRUE(IsRefusal(compiled.error, text));
    if (compiled.code != KOVA_COMPILER_RESULT_OK) continue;
    ExpectSoundImage(compiled);
    EXPECT_EQ(CompileFile(kModels + "/" + name + ".onnx").words, compiled.words);
  }
}

// Every network the QB5590 tests compile, onnx's node tests included.
TEST(Qb3340CompileOnnx, EveryNetworkCompilesSoundlyOrIsRefusedByItsBlock) {
  int compiled_count = 0;
  for (const auto& path : Models()) {
    SCOPED_TRACE(path.filename().string());
    const Compiled compiled = CompileFile(path);
    if (compiled.code == KOVA_COMPILER_RESULT_OK) {
      ++compiled_count;
      ExpectSoundImage(compiled);
    } else {
      EXPECT_TRUE(IsRefusalText(compiled.code, compiled.error))
          << compiled.code << " " << compiled.error;
    }
  }
  // Most of onnx's node tests are operators or shapes the engine has no
  // step or variant for.
  EXPECT_GE(compiled_count, 25);
}

TEST(Qb3340CompileOnnx, ANetworkWithoutLayersHasNoImage) {
  // The reader folds a lone Dropout away.
  const Compiled compiled = CompileFile(kModels + "/node/test_dropout_default.onnx");
  EXPECT_EQ(compiled.code, KOVA_COMPILER_RESULT_INVALID_MODEL);
  EXPECT_TRUE(IsRefusal(compiled.error, "Error MakeTZMemoryImage header total_size = 0"));
}

TEST(Qb3340CompileOnnx, ASuccessLeavesTheLastFailureText) {
  ASSERT_NE(CompileFile(kModels + "/clip.onnx").code, KOVA_COMPILER_RESULT_OK);
  ASSERT_EQ(CompileFile(kModels + "/abs.onnx").code, KOVA_COMPILER_RESULT_OK);
  EXPECT_TRUE(IsRefusal(KOVA_COMPILER_GetLastError(), "Unsupported Block Number=0"));
}

}  // namespace
}  // namespace kova::qb3340_test
