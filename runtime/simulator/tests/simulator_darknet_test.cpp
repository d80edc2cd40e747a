// DarkNet networks compiled by the QB5590 compiler and run on the simulator
// against libdarknet's forward pass (Debian's darknet package): small ones
// written for one layer kind each, and the package's smallest.
#include <gtest/gtest.h>

#include <string>

#include "darknet_reference.h"
#include "darknet_runs.h"

namespace kova::testing {
namespace {

struct Row {
  const char* name;
  std::string cfg;
};

std::string Package(const char* name) { return ReadTextFile(PackageCfg(name)); }

// Convolutions with and without batch normalization, leaky, linear and
// relu; max pooling 2/2 over an odd width and 2/1.
const char kConvolutionsAndPools[] = R"([net]
width=13
height=13
channels=3

[convolutional]
batch_normalize=1
filters=8
size=3
stride=1
pad=1
activation=leaky

[maxpool]
size=2
stride=2

[convolutional]
filters=6
size=1
stride=1
pad=1
activation=linear

[maxpool]
size=2
stride=1

[convolutional]
batch_normalize=1
filters=5
size=3
stride=2
pad=1
activation=relu
)";

// A shortcut, an upsample, routes of two layers and of one; layer 7 and
// layer 9 are the outputs.
const char kRoutesAndShortcut[] = R"([net]
width=16
height=16
channels=3

[convolutional]
batch_normalize=1
filters=8
size=3
stride=1
pad=1
activation=leaky

[convolutional]
batch_normalize=1
filters=16
size=3
stride=2
pad=1
activation=leaky

[convolutional]
batch_normalize=1
filters=8
size=1
stride=1
pad=1
activation=leaky

[convolutional]
batch_normalize=1
filters=16
size=3
stride=1
pad=1
activation=leaky

[shortcut]
from=-3
activation=linear

[upsample]
stride=2

[route]
layers=-1,0

[convolutional]
filters=4
size=1
stride=1
pad=1
activation=linear

[route]
layers=-4

[convolutional]
filters=6
size=3
stride=1
pad=1
activation=leaky
)";

class DarkNetOnSimulator : public ::testing::TestWithParam<Row> {};

TEST_P(DarkNetOnSimulator, OutputsMatchLibDarkNet) { ExpectRunsLikeLibDarkNet(GetParam().cfg); }

INSTANTIATE_TEST_SUITE_P(Networks, DarkNetOnSimulator,
                         ::testing::Values(Row{"convolutions_and_pools", kConvolutionsAndPools},
                                           Row{"routes_and_shortcut", kRoutesAndShortcut},
                                           Row{"jnet_conv", Package("jnet-conv")},
                                           Row{"go", Package("go")}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kova::testing
