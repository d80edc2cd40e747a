// Real networks (make_qb3340_real_networks.py: LeNet-5, PyTorch's MNIST
// example, a CIFAR VGG11 with batch normalisation, resnet18 with ReLU and
// with PReLU; seeded random weights) compiled for the QB3340 family and run
// through the runtime on the virtual QB3340 board against numpy's float64
// answers, or refused at compile where the engine has no step for a layer.

#include <gtest/gtest.h>

#include "qb3340_network_cases.h"

namespace kova::qb3340_test {
namespace {

class Qb3340RealNetworks : public ::testing::TestWithParam<Expectation> {};

// Float32 through twenty layers against float64.
TEST_P(Qb3340RealNetworks, RunRightOrAreRefusedAtCompile) { CheckExpectation(GetParam(), 1e-4); }

INSTANTIATE_TEST_SUITE_P(Networks, Qb3340RealNetworks,
                         ::testing::ValuesIn(Expectations(QB3340_REAL_NETWORKS, false)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kova::qb3340_test
