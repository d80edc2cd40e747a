// Reshape and transpose with a consumer never come out of an ONNX import
// (the reader drops them), so hand-built models run them here, single- and
// multi-unit, against an index-by-index reference. The input has 3 channels
// (stored as 4), so a copy that mixed the two pixel strides would show.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model_builder.h"
#include "simulator_session.h"

namespace kova::testing {
namespace {

// The input is 6 rows by 5 columns by 3 channels, 90 values in all; each reshape target below also
// holds 90 values.
constexpr std::uint32_t kMovedHeight = 6, kMovedWidth = 5, kMovedChannels = 3;

// The fields are in the same height, width, channels order that Transposed uses for indexing.
struct Shape {
  std::uint32_t height, width, channels;
};

// Height x width x channels, channels innermost, negative every other value.
std::vector<float> InputValues() {
  std::vector<float> values(kMovedHeight * kMovedWidth * kMovedChannels);
  // Value i is ±(0.5 + i), negative for even i: index 0 gives -0.5 and index 1 gives 1.5. Every
  // magnitude is distinct, so a value out of place still shows after Abs.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = (i % 2 == 0 ? -1.0f : 1.0f) * (0.5f + i);
  return values;
}

// Output axis k takes input axis axes[k]. For example, {2, 0, 1} on 6x5x3 gives a 3x6x5 output,
// and output (r, x, ch) reads input row x, column ch, channel r.
std::vector<float> Transposed(const std::vector<float>& values, const Shape& in,
                              const std::array<std::uint32_t, 3>& axes, Shape& out) {
  const std::uint32_t sizes[3] = {in.height, in.width, in.channels};
  out = {sizes[axes[0]], sizes[axes[1]], sizes[axes[2]]};
  std::vector<float> result;
  for (std::uint32_t r = 0; r < out.height; ++r) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      for (std::uint32_t ch = 0; ch < out.channels; ++ch) {
        std::uint32_t index[3] = {};
        index[axes[0]] = r;
        index[axes[1]] = x;
        index[axes[2]] = ch;
        // The input is indexed densely with in.channels per pixel, not with the padded depth.
        result.push_back(
            values[(std::size_t{index[0]} * in.width + index[1]) * in.channels + index[2]]);
      }
    }
  }
  return result;
}

std::vector<float> Absolute(std::vector<float> values) {
  for (float& v : values) v = std::fabs(v);
  return values;
}

// Builds the model in the requested mode and initialises a fresh session. The input's depth is
// padded before the frame, and the first output of unit 0 is returned.
std::vector<float> RunFrame(const ModelBuilder& model, bool multi_unit) {
  SimulatorSession simulator;
  EXPECT_EQ(simulator.Initialize({model.Build(multi_unit)}), KOVA_SIMULATOR_OK);
  simulator.RunFrame(0, {PadDepth(InputValues(), kMovedChannels)});
  return simulator.Output(0, 0);
}

// All six orderings of three axes.
const std::array<std::uint32_t, 3> kPermutations[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

TEST(SimulatorDataMoversTest, TransposeInEveryPermutationFeedsItsConsumer) {
  for (bool multi_unit : {false, true}) {
    for (const auto& axes : kPermutations) {
      SCOPED_TRACE(std::string(multi_unit ? "multi-unit " : "single-unit ") +
                   std::to_string(axes[0]) + std::to_string(axes[1]) + std::to_string(axes[2]));
      ModelBuilder model;
      // Input takes the width before the height.
      const std::uint32_t x = model.Input(kMovedWidth, kMovedHeight, kMovedChannels);
      // Abs makes the transpose feed a consumer. Because Abs is exact, the vectors can be compared
      // for exact equality.
      model.Output(model.Abs(model.Transpose(x, {axes[0], axes[1], axes[2]})));
      Shape out{};
      EXPECT_EQ(RunFrame(model, multi_unit),
                Absolute(Transposed(InputValues(), {kMovedHeight, kMovedWidth, kMovedChannels},
                                    axes, out)));
    }
  }
}

// The values keep their order, whatever the parity of either channel count.
TEST(SimulatorDataMoversTest, ReshapeKeepsTheValueOrderAndFeedsItsConsumer) {
  // A reshape keeps the flat order of the values, so for every shape the expected output is simply
  // Abs of the input.
  const Shape shapes[] = {{9, 2, 5}, {5, 9, 2}, {1, 90, 1}, {3, 6, 5}};
  for (bool multi_unit : {false, true}) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(multi_unit ? "multi-unit " : "single-unit ") +
                   std::to_string(shape.height) + "x" + std::to_string(shape.width) + "x" +
                   std::to_string(shape.channels));
      ModelBuilder model;
      const std::uint32_t x = model.Input(kMovedWidth, kMovedHeight, kMovedChannels);
      // Reshape takes channels, height, width, which is not the order of Shape's fields.
      model.Output(model.Abs(model.Reshape(x, shape.channels, shape.height, shape.width)));
      EXPECT_EQ(RunFrame(model, multi_unit), Absolute(InputValues()));
    }
  }
}

TEST(SimulatorDataMoversTest, TransposeOfAReshapeOfOddChannels) {
  for (bool multi_unit : {false, true}) {
    SCOPED_TRACE(multi_unit ? "multi-unit" : "single-unit");
    ModelBuilder model;
    const std::uint32_t x = model.Input(kMovedWidth, kMovedHeight, kMovedChannels);
    model.Output(model.Abs(model.Transpose(model.Reshape(x, 5, 9, 2), {2, 0, 1})));
    Shape out{};
    // The reshape keeps the flat order, so the reference transposes the raw input read as 9x2x5.
    // The result is 5x9x2.
    EXPECT_EQ(RunFrame(model, multi_unit),
              Absolute(Transposed(InputValues(), {9, 2, 5}, {2, 0, 1}, out)));
  }
}

}  // namespace
}  // namespace kova::testing
