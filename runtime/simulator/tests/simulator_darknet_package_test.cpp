// The detection and VGG networks of Debian's darknet package, compiled by
// the QB5590 compiler and run on the simulator against libdarknet's forward
// pass. Too large for the sanitizer builds: only the plain build runs them
// (ctest label `heavy`).
#include <gtest/gtest.h>

#include <string>

#include "darknet_reference.h"
#include "darknet_runs.h"

namespace kova::testing {
namespace {

// The QB5590 back end has no function for a reorganisation.
constexpr char kNoReorg[] = "(REORG): Unsupported operation";

struct Row {
  const char* name;
  const char* refusal;
};

class PackageOnSimulator : public ::testing::TestWithParam<Row> {};

TEST_P(PackageOnSimulator, OutputsMatchLibDarkNet) {
  ExpectRunsLikeLibDarkNet(ReadTextFile(PackageCfg(GetParam().name)), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Networks, PackageOnSimulator,
                         ::testing::Values(Row{"yolov3-tiny", nullptr}, Row{"yolov2-tiny", nullptr},
                                           Row{"yolov2-tiny-voc", nullptr},
                                           Row{"vgg-conv", nullptr}, Row{"yolov2", kNoReorg},
                                           Row{"yolov2-voc", kNoReorg}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace kova::testing
