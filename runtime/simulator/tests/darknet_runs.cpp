/*
 * Runs a DarkNet configuration through both compile modes and, unless a refusal is expected,
 * through one simulated frame, holding each output to the reference's output for its layer. The
 * reference supplies the weights and the per-layer expectations. The picture is drawn once and
 * converted to the interleaved order the board takes, and the board's outputs are converted back
 * to planar before comparison.
 */
#include "darknet_runs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "compiled_model_runner.h"
#include "darknet_records.h"
#include "darknet_reference.h"
#include "float_comparison.h"

namespace kova::testing {

void ExpectRunsLikeLibDarkNet(const std::string& cfg, const char* refusal) {
  DarkNetReference reference(cfg, 11);
  const std::vector<darknet_layer>& layers = reference.layers();
  std::vector<std::size_t> output_layers;
  // A failure inside FindOutputLayers ends the test here.
  ASSERT_NO_FATAL_FAILURE(FindOutputLayers(cfg, reference, output_layers));

  const std::vector<float> picture = RandomValues(
      static_cast<std::size_t>(reference.channels()) * reference.height() * reference.width(), 5);
  std::vector<std::vector<float>> expected;
  // The reference is run only when the compile should succeed; a refused configuration never reads
  // expected.
  if (refusal == nullptr) expected = reference.Run(picture);
  const std::vector<float> input =
      Interleaved(picture, reference.channels(), reference.height(), reference.width());
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    const CompiledModel model(cfg, reference.weights(), multi_unit);
    const std::string error = model.result() != 0 ? KOVA_COMPILER_GetLastError() : "";
    if (refusal != nullptr) {
      EXPECT_NE(model.result(), 0);
      EXPECT_THAT(error, ::testing::HasSubstr(refusal));
      continue;
    }
    ASSERT_EQ(model.result(), 0) << error;
    SimulatedBoard board({&model});
    ASSERT_EQ(board.Process(0, input), KOVA_RESULT_OK);
    board.WaitForFrame(0);
    const std::vector<std::vector<float>> outputs = board.Outputs(0);
    ASSERT_EQ(outputs.size(), output_layers.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const darknet_layer& layer = layers[output_layers[k]];
      SCOPED_TRACE("output " + std::to_string(k) + ": layer " + std::to_string(output_layers[k]) +
                   " " + layer.kind);
      ASSERT_EQ(outputs[k].size(),
                static_cast<std::size_t>(layer.out_c) * layer.out_h * layer.out_w);
      // expected is indexed by layer number, not by output position.
      ExpectMatchesReference(Planar(outputs[k], layer.out_c, layer.out_h, layer.out_w),
                             expected[output_layers[k]], Compare::kAccumulating);
    }
  }
}

}  // namespace kova::testing
