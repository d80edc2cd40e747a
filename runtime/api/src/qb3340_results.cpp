#include "qb3340_results.h"

#include <algorithm>
#include <cstddef>

#include "kova/qb3340/config_block.h"

namespace kova {
namespace {

void PlanarToInterleaved(const float* planar, const KOVA_TENSOR_SHAPE& shape, float* interleaved) {
  const std::size_t width = shape.width;
  const std::size_t height = shape.height;
  const std::size_t depth = shape.depth;
  const std::size_t plane = width * height;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float* pixel = interleaved + (y * width + x) * depth;
      for (std::size_t c = 0; c < depth; ++c) pixel[c] = planar[c * plane + y * width + x];
    }
  }
}

}  // namespace

KOVA_MODEL_INFO QB3340UnitInfo(const KOVA_QB3340_MODEL_INFO& info) {
  KOVA_MODEL_INFO unit{};
  unit.is_multi_unit = 0;
  unit.input_count = 1;
  unit.inputs[0] = {info.in_width, info.in_height, info.in_channels};
  // The family loads no model with more results than it can describe.
  unit.output_count = std::min(info.n_results, kQB3340MaxResults);
  // An LSTM's sequence is one plane per step and direction: its depth
  // counts them all, so every value reaches the caller.
  for (std::uint32_t i = 0; i < unit.output_count; ++i) {
    const std::uint32_t* dims = info.result_dims[i];
    const std::int32_t signed_dims[4] = {
        static_cast<std::int32_t>(dims[0]), static_cast<std::int32_t>(dims[1]),
        static_cast<std::int32_t>(dims[2]), static_cast<std::int32_t>(dims[3])};
    unit.outputs[i] = {dims[0], dims[1],
                       static_cast<std::uint32_t>(qb3340::ResultPlanes(signed_dims))};
  }
  return unit;
}

std::uint32_t QB3340RowPitchBytes(std::uint32_t input_width) { return (input_width + 1) / 2 * 8; }

void DeliverQB3340Outputs(const KOVA_QB3340_OUTPUT& output, const KOVA_MODEL_INFO& unit_info,
                          float* const* outputs) {
  if (outputs[0] == nullptr) return;
  const std::uint32_t count = std::min(unit_info.output_count, kQB3340MaxResults);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (outputs[i] != nullptr)
      PlanarToInterleaved(output.results[i], unit_info.outputs[i], outputs[i]);
  }
}

double QB3340FramesPerSecond(double clock_hz, std::uint64_t ticks) {
  // The board counts in a signed word, handed out sign-extended.
  const auto signed_ticks = static_cast<std::int64_t>(ticks);
  return signed_ticks <= 0 ? 0.0 : clock_hz / static_cast<double>(signed_ticks);
}

}  // namespace kova
