// DarkNet configurations of Debian's darknet package, with random weights,
// through the library's exported compile call for the QB3340 family: every
// image keeps the format's rules, every refusal names its block.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config_block_walker.h"
#include "darknet_reference.h"
#include "kova_compiler.h"

namespace kova::qb3340_test {
namespace {

using testing::DarkNetReference;

struct Compiled {
  int code = -1;
  std::string error;
  std::vector<std::uint32_t> words;
};

Compiled CompileDarkNet(const std::string& cfg, const std::vector<char>& weights) {
  Compiled compiled;
  std::uint32_t* words = nullptr;
  std::uint32_t size = 0;
  compiled.code = KOVA_COMPILER_CompileDarkNet(
      0, KOVA_TARGET_BOARD_TYPE_QB3340, cfg.data(), static_cast<std::uint32_t>(cfg.size()),
      weights.data(), static_cast<std::uint32_t>(weights.size()), &words, &size);
  if (compiled.code != KOVA_COMPILER_RESULT_OK) {
    compiled.error = KOVA_COMPILER_GetLastError();
    return compiled;
  }
  compiled.words.assign(words, words + size);
  KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB3340, words);
  return compiled;
}

// "" compiles, else the refusal's text.
const std::pair<const char*, const char*> kNetworks[] = {
    {"jnet-conv", ""},
    {"go", ""},
    {"yolov2-tiny", ""},
    {"yolov3-tiny", ""},
};

TEST(Qb3340CompileDarkNet, PackageNetworksCompileOrAreRefusedWithTheirText) {
  for (const auto& [name, text] : kNetworks) {
    SCOPED_TRACE(name);
    const std::string cfg = testing::ReadTextFile(testing::PackageCfg(name));
    const DarkNetReference reference(cfg, 13);
    const Compiled compiled = CompileDarkNet(cfg, reference.weights());
    EXPECT_EQ(compiled.error, text);
    if (compiled.code != KOVA_COMPILER_RESULT_OK) continue;
    const WalkedConfigBlock walked = WalkConfigBlock(compiled.words);
    EXPECT_TRUE(walked.faults.empty()) << walked.faults.front();
    EXPECT_FALSE(walked.blocks.empty());
  }
}

}  // namespace
}  // namespace kova::qb3340_test
