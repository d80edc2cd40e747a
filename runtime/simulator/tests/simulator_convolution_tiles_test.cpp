// A convolution whose tiles come closest to filling the vector cores' 64 KB
// banks (fixtures/make_convolution_tile_fixtures.py) runs on board type 0
// and matches numpy's float64 result, single-unit and multi-unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_CONVOLUTION_TILE_FIXTURES;

TEST(ConvolutionTileTest, FullestWeightColumnsOfAThirteenWideKernelMatchNumpy) {
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    const CompiledModel model(kFixtures / "conv_13_wide_248_filters.onnx", multi_unit);
    ASSERT_EQ(model.result(), 0) << KOVA_COMPILER_GetLastError();
    const std::vector<float> output =
        RunOneFrame(model, ReadFloatFile(kFixtures / "conv_13_wide_248_filters.input.bin"));
    ExpectMatchesReference(output, ReadFloatFile(kFixtures / "conv_13_wide_248_filters.output.bin"),
                           Compare::kAccumulating);
  }
}

}  // namespace
}  // namespace kova::testing
