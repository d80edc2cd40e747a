// The simulator's table of window paddings (make_padding_fixtures.py)
// compiled for the QB3340 family: every case the compiler accepts must load
// on the emulator; a padding the engine cannot run is refused at compile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiled_network.h"
#include "../../../compiler/import/tests/refusal_text.h"

namespace kova::emulator_test {
namespace {

const std::filesystem::path kFixtures = KOVA_PADDING_FIXTURES;

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::ifstream list(kFixtures / "cases.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.find('|') != std::string::npos) names.push_back(line.substr(0, line.find('|')));
  }
  return names;
}

TEST(PaddingTable, EveryCompiledCaseLoads) {
  const auto names = CaseNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    std::string error;
    const auto words = CompileOnnxFile((kFixtures / (name + ".onnx")).string(), error);
    if (words.empty()) continue;
    emulator::C_EMU_TZA emulator;
    EXPECT_TRUE(emulator.Init(words, false, false, ""))
        << name << ": status " << emulator.debug_info.status << " code " << emulator.debug_info.code
        << " reason " << emulator.debug_info.reason;
  }
}

// Padding after the input only (pads top, left, bottom, right) leaves the
// record a window the engine does not run.
TEST(PaddingTable, PaddingAfterTheInputOnlyIsRefused) {
  for (const char* name : {"conv_k3_s1_7x8_pads0011", "conv_k3_s2_10x9_pads0011",
                           "conv_k5_s1_10x9_pads0022", "conv_k5_s3_7x8_pads0011"}) {
    std::string error;
    EXPECT_TRUE(
        CompileOnnxFile((kFixtures / (std::string(name) + ".onnx")).string(), error).empty())
        << name;
    EXPECT_TRUE(IsRefusal(error, "Wrong pad in Convolution Block Number=0")) << name;
  }
}

}  // namespace
}  // namespace kova::emulator_test
