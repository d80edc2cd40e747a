// ONNX files through the library's exported compile call for the QB5590
// family, single-unit and multi-unit: every image keeps the format's rules,
// its CRC agrees with Debian's crcmod and its tensor tables with onnx's
// shape inference; every refusal carries a text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../../../import/tests/refusal_text.h"
#include "compile_file.h"
#include "crcmod_reference.h"
#include "image_walker.h"
#include "kova_compiler.h"

namespace kova::qb5590_test {
namespace {

const std::string kModels = KOVA_COMPILE_MODELS_DIR;

using backends_test::Compiled;

Compiled CompileFile(const std::filesystem::path& path, bool multi_unit) {
  return backends_test::CompileOnnxFile(path, KOVA_TARGET_BOARD_TYPE_QB5590, multi_unit);
}

// The rules every compiled image keeps, whatever network it holds.
void ExpectSoundImage(const Compiled& compiled, bool multi_unit) {
  ASSERT_EQ(compiled.code, KOVA_COMPILER_RESULT_OK) << compiled.error;
  const WalkedImage image = WalkImage(compiled.words);
  EXPECT_TRUE(image.faults.empty()) << image.faults.front();
  const std::uint32_t header_length = ReadU32(compiled.words, 8);
  const std::uint32_t total_length = ReadU32(compiled.words, 12);
  EXPECT_EQ(compiled.words.size() * 4,
            std::uint64_t{total_length} + (multi_unit ? 3 * std::uint64_t{header_length} : 0));
  EXPECT_EQ(ReadU32(compiled.words, 20), multi_unit ? 1u : 0u);  // is_multi_unit
}

struct Outcome {
  int code;  // 0: compiles
  const char* text;
};

constexpr Outcome kCompiles{0, ""};
constexpr Outcome kDeepPoolRefused{
    2,
    "ERROR: Unsupported model layer MaxPool.Unable to get Node Params. Unable to calculate "
    "tensor dims. LoadEx() error. "};
constexpr Outcome kSliceRefused{
    2,
    "Warning: Model ONNX Opset Version is 11. Supported ONNX Opset Version 7."
    "ERROR: Unsupported model layer Slice.Unable to calculate weights. LoadEx() error. "};

struct NetworkCase {
  const char* name;
  Outcome single_unit;
  Outcome multi_unit;
};

// The networks of make_compile_models.py.
const NetworkCase kNetworks[] = {
    {"abs", kCompiles, kCompiles},
    {"clip", kCompiles, kCompiles},
    {"sigmoid", kCompiles, kCompiles},
    {"concat_channels", kCompiles, kCompiles},
    {"flatten_rows",
     kCompiles,
     {4,
      "ERROR: Node 2 (FLATTEN): Flatten of more than one row is not supported in multi-unit mode"}},
    {"global_average_flatten_gemm", kCompiles, kCompiles},
    {"flatten_gemm_33", kCompiles, kCompiles},
    {"conv_pads_strides_bias_relu", kCompiles, kCompiles},
    {"conv_5x5_leaky_relu", kCompiles, kCompiles},
    {"conv_1x1_stride_2", kCompiles, kCompiles},
    {"conv_group_2",
     {4, "ERROR: Node 1 (CONV): Invalid group value"},
     {4, "ERROR: Node 1 (CONV): Invalid group value"}},
    {"depthwise", kCompiles, kCompiles},
    {"depthwise_stride_2", kCompiles, kCompiles},
    {"max_pool", kCompiles, kCompiles},
    {"max_pool_depth_1", kCompiles, kCompiles},
    {"max_pool_depth_2", kDeepPoolRefused, kDeepPoolRefused},
    {"average_pool", kCompiles, kCompiles},
    {"average_pool_padded_whole_plane", kCompiles, kCompiles},
    {"add_two_branches", kCompiles, kCompiles},
    {"add_channel_constant", kCompiles, kCompiles},
    {"sub_full_constant", kCompiles, kCompiles},
    {"mul_scalar", kCompiles, kCompiles},
    {"mul_row_broadcast", kCompiles, kCompiles},
    {"slice_rows_and_columns", kCompiles, kCompiles},
    {"slice_three_dimensions", kCompiles, kCompiles},
    {"slice_attributes_three_dimensions", kCompiles, kCompiles},
    {"slice_whole_batch", kCompiles, kCompiles},
    {"slice_channels", kSliceRefused, kSliceRefused},
    {"resize_nearest", kCompiles, kCompiles},
    {"resize_linear", kCompiles, kCompiles},
    {"sample_network", kCompiles, kCompiles},
    {"conv_deconv_relu", kCompiles, kCompiles},
};

struct Plane {
  std::uint32_t width, height, channels;
  bool operator==(const Plane&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Plane& plane) {
    return out << plane.width << "x" << plane.height << "x" << plane.channels;
  }
};

std::istream& operator>>(std::istream& in, Plane& plane) {
  return in >> plane.width >> plane.height >> plane.channels;
}

// Input and output planes of each network as onnx's shape inference gives
// them, from planes.txt.
std::map<std::string, std::pair<Plane, Plane>> OnnxPlanes() {
  std::map<std::string, std::pair<Plane, Plane>> planes;
  std::ifstream file(kModels + "/planes.txt");
  std::string name;
  Plane in{}, out{};
  while (file >> name >> in >> out) planes[name] = {in, out};
  return planes;
}

// Entry 0 of the input (from byte 32) or output (from byte 232) table.
Plane TablePlane(const std::vector<std::uint32_t>& words, std::size_t entry) {
  return {ReadU32(words, entry), ReadU32(words, entry + 4), ReadU32(words, entry + 8)};
}

TEST(Qb5590CompileOnnx, HandMadeNetworksCompileInBothModesOrAreRefusedWithTheirText) {
  const auto planes = OnnxPlanes();
  for (const NetworkCase& network : kNetworks) {
    for (const bool multi_unit : {false, true}) {
      SCOPED_TRACE(std::string(network.name) + (multi_unit ? " multi-unit" : " single-unit"));
      const Outcome expected = multi_unit ? network.multi_unit : network.single_unit;
      const std::string path = kModels + "/" + network.name + ".onnx";
      const Compiled compiled = CompileFile(path, multi_unit);
      if (expected.code != 0) {
        EXPECT_EQ(compiled.code, expected.code);
        EXPECT_TRUE(IsRefusal(compiled.error, expected.text));
        continue;
      }
      ExpectSoundImage(compiled, multi_unit);
      EXPECT_EQ(CompileFile(path, multi_unit).words, compiled.words);
      ASSERT_TRUE(planes.contains(network.name));
      EXPECT_EQ(ReadU32(compiled.words, 24), 1u);
      EXPECT_EQ(ReadU32(compiled.words, 224), 1u);
      EXPECT_EQ(TablePlane(compiled.words, 32), planes.at(network.name).first);
      EXPECT_EQ(TablePlane(compiled.words, 232), planes.at(network.name).second);
    }
  }
}

// Word 0 of every image against Debian's crcmod (crc-32-bzip2 over bytes
// 4..end), which nobody here wrote.
TEST(Qb5590CompileOnnx, CrcOfEveryCompiledNetworkMatchesCrcmod) {
  std::vector<std::vector<std::uint32_t>> images;
  std::vector<std::string> names;
  for (const NetworkCase& network : kNetworks) {
    for (const bool multi_unit : {false, true}) {
      Compiled compiled = CompileFile(kModels + "/" + network.name + ".onnx", multi_unit);
      if (compiled.code != 0) continue;
      images.push_back(std::move(compiled.words));
      names.push_back(std::string(network.name) + (multi_unit ? " multi-unit" : " single-unit"));
    }
  }
  ASSERT_GT(images.size(), 40u);
  const std::vector<std::uint32_t> crcs =
      CrcmodOfImages(images, ::testing::TempDir(), "qb5590_onnx");
  ASSERT_EQ(crcs.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(crcs[i], images[i][0]) << names[i];
}

// A refusal names its node, or is the reader's text, or one of the
// back-end's texts about the network as a whole.
bool IsRefusalText(int code, const std::string& message) {
  const std::string text = WithoutRefusalTail(message);
  static const std::regex kNodeMessage(R"(ERROR: Node [0-9]+ \([A-Z_]+\): [A-Za-z].*)");
  // The tail's space may be the one the reader's text ends with.
  if (code == KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR)
    return text.ends_with(" LoadEx() error. ") || text.ends_with(" LoadEx() error.");
  if (code == KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION)
    return std::regex_match(text, kNodeMessage);
  if (code != KOVA_COMPILER_RESULT_INVALID_MODEL) return false;
  return std::regex_match(text, kNodeMessage) || text == "Too few nodes in source model" ||
         text.starts_with("Invalid input dimensions: ") || text == "Invalid input number" ||
         text == "Model is too big";
}

// onnx's own node tests of the operators the back-end covers, weights as
// initializers: each compiles into a sound image whose output table agrees
// with onnx's expected output, or is refused with a text.
TEST(Qb5590CompileOnnx, OnnxNodeTestsCompileSoundlyOrAreRefusedInBothModes) {
  // The plane of each test's expected output, from onnx's own test data.
  std::map<std::string, Plane> expected_planes;
  std::ifstream planes_file(kModels + "/node/planes.txt");
  std::string name;
  Plane plane{};
  while (planes_file >> name >> plane) expected_planes[name] = plane;
  ASSERT_GT(expected_planes.size(), 100u);

  int compiled_count[2] = {0, 0};
  int refused_count[2] = {0, 0};
  for (const auto& entry : std::filesystem::directory_iterator(kModels + "/node")) {
    if (entry.path().extension() != ".onnx") continue;
    const auto expected_plane = expected_planes.find(entry.path().stem().string());
    for (const bool multi_unit : {false, true}) {
      SCOPED_TRACE(entry.path().filename().string() +
                   (multi_unit ? " multi-unit" : " single-unit"));
      const Compiled compiled = CompileFile(entry.path(), multi_unit);
      if (compiled.code == KOVA_COMPILER_RESULT_OK) {
        ++compiled_count[multi_unit];
        ExpectSoundImage(compiled, multi_unit);
        if (expected_plane != expected_planes.end()) {
          EXPECT_EQ(TablePlane(compiled.words, 232), expected_plane->second);
        }
      } else {
        ++refused_count[multi_unit];
        EXPECT_TRUE(IsRefusalText(compiled.code, compiled.error))
            << compiled.code << " " << compiled.error;
      }
    }
  }
  // Of the 169 cases, 54 compile single-unit; only the three that flatten
  // several rows are refused multi-unit.
  EXPECT_GE(compiled_count[0], 54);
  EXPECT_EQ(compiled_count[0] - compiled_count[1], 3);
  EXPECT_GT(refused_count[0], 80);
}

}  // namespace
}  // namespace kova::qb5590_test
