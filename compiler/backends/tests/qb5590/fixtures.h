#pragma once

// Small models that together reach every converter and both unit modes;
// the walker and the CRC cross-check run over all of them.

#include <memory>
#include <string>
#include <vector>

#include "model_records.h"

namespace kova::qb5590_test {

struct Fixture {
  std::string name;
  network_info info;
  std::vector<onnx_node> nodes;
  bool multi_unit;
  std::shared_ptr<Constants> constants;
};

// The hand-derived single-unit Abs of a 5 x 3 x 3 input.
Fixture AbsFixture();
// A 3 -> 3 channel 3 x 3 convolution with bias and pads 1 of an 8 x 6 input.
Fixture ConvolutionFixture(bool multi_unit);

std::vector<Fixture> AllFixtures();

}  // namespace kova::qb5590_test
