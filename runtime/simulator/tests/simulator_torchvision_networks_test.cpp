// torchvision's googlenet and squeezenet1_0 as PyTorch exports them at
// opsets 11 and 13, with seeded random weights, compiled single-unit and
// multi-unit for the QB5590 family and run on board type 0 against numpy's
// float64 evaluation of the graph (fixtures/make_torchvision_networks.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiled_model_runner.h"
#include "float_comparison.h"

namespace kova::testing {
namespace {

const std::filesystem::path kFixtures = KOVA_TORCHVISION_NETWORK_FIXTURES;

struct Export {
  const char* network;
  int opset;
};

void PrintTo(const Export& e, std::ostream* os) { *os << e.network << " opset " << e.opset; }

class TorchvisionNetworkTest : public ::testing::TestWithParam<Export> {};

TEST_P(TorchvisionNetworkTest, CompilesAndMatchesNumpySingleAndMultiUnit) {
  const Export& e = GetParam();
  const std::filesystem::path model =
      kFixtures / (std::string(e.network) + "_opset" + std::to_string(e.opset) + ".onnx");
  const std::vector<float> input = ReadFloatFile(kFixtures / "input.bin");
  const std::vector<float> reference =
      ReadFloatFile(kFixtures / (std::string(e.network) + ".output.bin"));
  for (const bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    const CompiledModel compiled(model, multi_unit);
    ASSERT_EQ(compiled.result(), 0) << KOVA_COMPILER_GetLastError();
    ExpectMatchesReference(RunOneFrame(compiled, input), reference, Compare::kAccumulating);
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, TorchvisionNetworkTest,
                         ::testing::Values(Export{"googlenet", 11}, Export{"googlenet", 13},
                                           Export{"squeezenet1_0", 11},
                                           Export{"squeezenet1_0", 13}),
                         [](const ::testing::TestParamInfo<Export>& info) {
                           return std::string(info.param.network) + "_opset" +
                                  std::to_string(info.param.opset);
                         });

}  // namespace
}  // namespace kova::testing
