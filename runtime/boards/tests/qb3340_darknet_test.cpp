// DarkNet networks of Debian's darknet package, with random weights, compiled
// for the QB3340 family and run through the runtime on the virtual QB3340
// board against libdarknet's own forward pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "darknet_records.h"
#include "darknet_reference.h"
#include "kova.h"
#include "kova_compiler.h"
#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

using testing::DarkNetReference;

// Compiles the cfg text and weight bytes for the QB3340 target and copies the compiler's words
// into a vector the caller owns, then hands the buffer back through FreeModel. A failed compile is
// a non-fatal failure that carries the compiler's last error text, and it yields an empty vector.
std::vector<std::uint32_t> CompileDarkNet(const std::string& cfg,
                                          const std::vector<char>& weights) {
  std::uint32_t* words = nullptr;
  std::uint32_t size = 0;
  const int code = KOVA_COMPILER_CompileDarkNet(
      0, KOVA_TARGET_BOARD_TYPE_QB3340, cfg.data(), static_cast<std::uint32_t>(cfg.size()),
      weights.data(), static_cast<std::uint32_t>(weights.size()), &words, &size);
  EXPECT_EQ(code, KOVA_COMPILER_RESULT_OK) << KOVA_COMPILER_GetLastError();
  // When the code is not OK the copy takes zero words, so a failed compile gives an empty model,
  // which the test rejects with ASSERT_FALSE(model.empty()).
  std::vector<std::uint32_t> model(words, words + (code == KOVA_COMPILER_RESULT_OK ? size : 0));
  KOVA_COMPILER_FreeModel(KOVA_TARGET_BOARD_TYPE_QB3340, words);
  return model;
}

class Qb3340DarkNet : public ::testing::TestWithParam<const char*> {};

TEST_P(Qb3340DarkNet, RunsLikeLibDarkNet) {
  const std::string cfg = testing::ReadTextFile(testing::PackageCfg(GetParam()));
  DarkNetReference reference(cfg, 11);
  std::vector<std::size_t> output_layers;
  // Fills output_layers with indices into reference.layers(). The k-th runtime output is matched
  // to the k-th index, so their order must follow the order of the runtime's outputs.
  ASSERT_NO_FATAL_FAILURE(testing::FindOutputLayers(cfg, reference, output_layers));
  const Shape in{static_cast<std::uint32_t>(reference.channels()),
                 static_cast<std::uint32_t>(reference.height()),
                 static_cast<std::uint32_t>(reference.width())};
  const std::vector<float> picture = testing::RandomValues(in.count(), 5);
  // Holds one vector per layer, which is why it is looked up by layer index and not by output
  // number.
  const std::vector<std::vector<float>> expected = reference.Run(picture);

  const std::vector<std::uint32_t> model = CompileDarkNet(cfg, reference.weights());
  ASSERT_FALSE(model.empty());
  RuntimeBoard board(model, KOVA_BOARD_TYPE_QB3340);
  ASSERT_EQ(board.initialized(), KOVA_RESULT_OK);
  // The board takes rows padded to even width and hands back interleaved values. Planar below
  // turns each output back into C x H x W before it is compared.
  const std::vector<std::vector<float>> outputs = board.Run(PlanarInput(picture, in));
  ASSERT_EQ(outputs.size(), output_layers.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const testing::darknet_layer& layer = reference.layers()[output_layers[k]];
    SCOPED_TRACE("output " + std::to_string(k) + ": layer " + std::to_string(output_layers[k]));
    const std::vector<float> got =
        testing::Planar(outputs[k], layer.out_c, layer.out_h, layer.out_w);
    const std::vector<float>& want = expected[output_layers[k]];
    ASSERT_EQ(got.size(), want.size());
    // Float sums in another order than libdarknet's: within 1e-4 of the
    // result's largest value.
    float largest = 0.0f;
    // The tolerance follows the largest magnitude in the wanted result. For example, largest 3
    // gives 1e-4 x 4 = 4e-4, and an all-zero result still allows 1e-4.
    for (const float value : want) largest = std::max(largest, std::fabs(value));
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_NEAR(got[i], want[i], 1e-4f * (1.0f + largest)) << "value " << i;
    }
  }
}

// Hyphens become underscores so each package network gives a valid test name, for example
// "yolov2-tiny" becomes "yolov2_tiny".
INSTANTIATE_TEST_SUITE_P(Package, Qb3340DarkNet,
                         ::testing::Values("go", "jnet-conv", "yolov2-tiny", "yolov3-tiny"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace kova::qb3340_test
