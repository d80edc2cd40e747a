// The full-size DarkNet networks of Debian's darknet package, compiled by
// the QB5590 compiler and run on the simulator against libdarknet. Long:
// only with ctest -L long (scripts/stress.sh runs them).
#include <gtest/gtest.h>

#include "darknet_reference.h"
#include "darknet_runs.h"

namespace kova::testing {
namespace {

TEST(DarkNetOnSimulatorLong, Yolov3) {
  ExpectRunsLikeLibDarkNet(ReadTextFile(PackageCfg("yolov3")));
}

TEST(DarkNetOnSimulatorLong, Yolo9000) {
  ExpectRunsLikeLibDarkNet(ReadTextFile(PackageCfg("yolo9000")));
}

}  // namespace
}  // namespace kova::testing
