// Networks compiled by the QB3340 back end from ONNX files and run by the
// emulator, against numpy's float64 answers (make_emulator_models.py).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "compiled_network.h"
#include "kova/qb3340/config_block.h"
#include "../../../compiler/import/tests/refusal_text.h"

namespace kova::emulator_test {
namespace {

const std::string kModels = KOVA_EMULATOR_MODELS_DIR;

struct Case {
  std::string name;
  Dims in;
  std::vector<Dims> results;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::ifstream list(kModels + "/cases.txt");
  Case entry;
  std::size_t n_results = 0;
  while (list >> entry.name >> entry.in.channels >> entry.in.height >> entry.in.width >>
         n_results) {
    entry.results.assign(n_results, Dims{});
    for (Dims& dims : entry.results) list >> dims.channels >> dims.height >> dims.width;
    cases.push_back(entry);
  }
  return cases;
}

class NumpyReference : public ::testing::TestWithParam<Case> {};

TEST_P(NumpyReference, MatchesNumpyInFloat32Tolerance) {
  const Case& c = GetParam();
  std::string error;
  const auto words = CompileOnnxFile(kModels + "/" + c.name + ".onnx", error);
  ASSERT_FALSE(words.empty()) << error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(words, false, false, ""))
      << "status " << emulator.debug_info.status << " code " << emulator.debug_info.code << " func "
      << emulator.debug_info.func << " reason " << emulator.debug_info.reason;
  const auto input = ReadValues<float>(kModels + "/" + c.name + ".in");
  const auto expected = ReadValues<double>(kModels + "/" + c.name + ".out");
  ASSERT_EQ(input.size(), c.in.count());
  ASSERT_EQ(reinterpret_cast<const qb3340::S_NNHeader*>(words.data())->n_results,
            static_cast<int>(c.results.size()));
  // Two passes: the second must not depend on what the first left behind.
  for (int pass = 0; pass < 2; ++pass) {
    const auto banks = RunPassResults(emulator, input, c.in, c.results);
    ASSERT_EQ(banks.size(), c.results.size());
    std::size_t next = 0;  // the expected values of result r follow those of r - 1
    int reported = 0;
    for (std::size_t r = 0; r < banks.size(); ++r) {
      // Whatever reads a result next must not find data in its padding.
      EXPECT_EQ(NonZeroPadding(banks[r].data(), c.results[r]), 0u) << "result " << r;
      const auto values = FromPlanes(banks[r].data(), c.results[r]);
      ASSERT_LE(next + values.size(), expected.size());
      for (std::size_t i = 0; i < values.size(); ++i, ++next) {
        const double tolerance = 1e-5 + 1e-5 * std::fabs(expected[next]);
        // NaN fails the comparison too.
        if (!(std::fabs(values[i] - expected[next]) <= tolerance) && reported++ < 5) {
          ADD_FAILURE() << "result " << r << " value " << i << ": " << values[i] << " vs numpy "
                        << expected[next];
        }
      }
    }
    EXPECT_EQ(next, expected.size());
    EXPECT_EQ(reported, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, NumpyReference, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Networks the engine cannot run as written (a geometry no engine variant
// runs, an activation with no block to carry it): the compiler refuses them
// by the engine's own rules, naming the block.
TEST(EngineVariants, UnsupportedGeometriesAreRefusedAtCompile) {
  std::ifstream list(kModels + "/refused.txt");
  std::string name, refusal;
  int checked = 0;
  while (list >> name && std::getline(list >> std::ws, refusal)) {
    std::string error;
    EXPECT_TRUE(CompileOnnxFile(kModels + "/" + name + ".onnx", error).empty()) << name;
    EXPECT_TRUE(IsRefusal(error, refusal)) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

// An empty folder of the given name under the temporary directory.
std::filesystem::path FreshFolder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A dense result is one row of its filters in both dump files.
TEST(DenseDumps, OutputIsOneRowOfItsFilters) {
  const auto dir = FreshFolder("kova_emulator_dense_dump");
  std::string error;
  const auto words = CompileOnnxFile(kModels + "/dense_small.onnx", error);
  ASSERT_FALSE(words.empty()) << error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(words, false, true, dir.string()));
  const Dims in{2, 3, 4}, out{5, 1, 1};
  const auto result = RunPass(emulator, ReadValues<float>(kModels + "/dense_small.in"), in, out);
  std::filesystem::path stem;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().string().ends_with("_dense_w1_h1_c5.bin")) stem = entry.path();
  }
  ASSERT_FALSE(stem.empty());
  EXPECT_EQ(ReadValues<float>(stem.string()), result);
  std::ifstream text(stem.replace_extension(".txt"));
  std::string line;
  int lines = 0;
  while (std::getline(text, line)) ++lines;
  EXPECT_EQ(lines, 5);
  std::filesystem::remove_all(dir);
}

// A dense layer reading a vector dumps that vector as its input: the
// global average's 64 values, one per channel.
TEST(DenseDumps, InputFromAVectorIsThatVector) {
  const auto dir = FreshFolder("kova_emulator_dense_input_dump");
  std::string error;
  const auto words = CompileOnnxFile(kModels + "/dense_after_global_average.onnx", error);
  ASSERT_FALSE(words.empty()) << error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(words, true, true, dir.string()));
  RunPass(emulator, ReadValues<float>(kModels + "/dense_after_global_average.in"), {64, 3, 3},
          {10, 1, 1});
  const auto averages = ReadValues<float>((dir / "out_id0_globAverPool_w1_h1_c64.bin").string());
  ASSERT_EQ(averages.size(), 64u);
  EXPECT_EQ(ReadValues<float>((dir / "input_id1_dense_w1_h1_c64.bin").string()), averages);
  std::filesystem::remove_all(dir);
}

// With both switches on every layer of a kind with dump names writes its
// files, named by its index, kind and sizes; Abs and Sigmoid write none.
TEST(NetworkDumps, EveryLayerWritesItsNamedFiles) {
  const auto dir = FreshFolder("kova_emulator_network_dumps");
  std::string error;
  const auto words = CompileOnnxFile(kModels + "/five_results.onnx", error);
  ASSERT_FALSE(words.empty()) << error;
  emulator::C_EMU_TZA emulator;
  ASSERT_TRUE(emulator.Init(words, true, true, dir.string()));
  const Dims in{3, 5, 7};
  const std::vector<Dims> results = {{3, 5, 7}, {3, 5, 7}, {4, 5, 7}, {3, 1, 1}, {3, 2, 3}};
  const auto banks =
      RunPassResults(emulator, ReadValues<float>(kModels + "/five_results.in"), in, results);
  ASSERT_EQ(banks.size(), results.size());
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    written.insert(entry.path().filename().string());
  }
  const std::set<std::string> expected = {
      "input_id0_scale_w7_h5_c3.bin",        "out_id0_scale_w7_h5_c3.bin",
      "out_id0_scale_w7_h5_c3.txt",          "input_id3_conv_w7_h5_c3.bin",
      "out_id3_conv_w7_h5_c4.bin",           "out_id3_conv_w7_h5_c4.txt",
      "input_id4_globAverPool_w7_h5_c3.bin", "out_id4_globAverPool_w1_h1_c3.bin",
      "out_id4_globAverPool_w1_h1_c3.txt",   "input_id5_maxPool_w7_h5_c3.bin",
      "out_id5_maxPool_w3_h2_c3.bin",        "out_id5_maxPool_w3_h2_c3.txt"};
  EXPECT_EQ(written, expected);
  // A layer's output dump is what its readers' input dumps hold, and a
  // result's dump is the result without padding.
  const auto scaled = ReadValues<float>((dir / "out_id0_scale_w7_h5_c3.bin").string());
  EXPECT_EQ(ReadValues<float>((dir / "input_id5_maxPool_w7_h5_c3.bin").string()), scaled);
  EXPECT_EQ(ReadValues<float>((dir / "out_id3_conv_w7_h5_c4.bin").string()),
            FromPlanes(banks[2].data(), results[2]));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kova::emulator_test
