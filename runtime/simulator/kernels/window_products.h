#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kova/convolution_tiling.h"

namespace kova {

// Channels of a window product are processed in runs of this many lanes;
// weight columns and sums are padded to a multiple of it.
inline constexpr std::uint32_t kWindowProductLanes = WeightColumns::kLanes;

// Adds to every position's sums the products of its window with the weight
// columns: sums[q][f] += windows[q][x] * weights[x][f], x ascending, each
// product rounded before it is added.
struct WindowProducts {
  const float* windows;  // position q's window starts q * window_step floats in
  std::size_t window_step;
  std::size_t window_floats;  // x runs over these
  const float* weights;       // window_floats rows of `lanes` floats
  float* sums;                // one row of `lanes` floats per position
  std::uint32_t lanes;        // padded channel count, a multiple of kWindowProductLanes
  std::uint32_t positions;
};

// Copies `channels` sums of every position into the results, each value v
// not greater than 0 (NaN included) multiplied by the negative scale.
struct ScaledStore {
  const float* sums;  // one row of `lanes` floats per position
  std::uint32_t lanes;
  float* results;  // one row every `result_step` floats
  std::uint32_t result_step;
  std::uint32_t channels;
  std::uint32_t positions;
  float negative_scale;
};

// One build of both routines for one instruction set. Every build rounds
// each product and each sum alike, so they give the same bits.
struct WindowProductKernels {
  const char* instruction_set;
  void (*add_products)(const WindowProducts& product);
  void (*store_scaled)(const ScaledStore& store);
};

// The builds this processor can run, the plainest first; and the best of them.
std::vector<WindowProductKernels> RunnableWindowProductKernels();
const WindowProductKernels& BestWindowProductKernels();

}  // namespace kova
