// The QB3340 table (make_qb3340_table.py): networks of the shapes users
// meet, compiled for the family and run through the runtime on the virtual
// QB3340 board (board type 1) against numpy's float64 answers. Each runs
// right or is refused at compile with a text naming its block; none
// compiles and then fails to load.

#include <gtest/gtest.h>

#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

class Qb3340Table : public ::testing::TestWithParam<Expectation> {};

TEST_P(Qb3340Table, RunsRightOrIsRefusedAtCompile) { CheckExpectation(GetParam(), 1e-5); }

INSTANTIATE_TEST_SUITE_P(Networks, Qb3340Table,
                         ::testing::ValuesIn(Expectations(QB3340_TABLE, false)),
                         [](const auto& info) { return info.param.name; });

// Kernels, strides, paddings and odd sizes of convolutions and poolings:
// every shape the compiler takes loads and runs right.
TEST(Qb3340Shapes, EveryShapeTheCompilerTakesRunsRight) {
  int compiled = 0;
  for (const Expectation& e : Expectations(QB3340_TABLE, true)) {
    SCOPED_TRACE(e.name);
    compiled += CheckExpectation(e, 1e-5) ? 1 : 0;
  }
  EXPECT_GE(compiled, 70);
}

}  // namespace
}  // namespace kova::qb3340_test
