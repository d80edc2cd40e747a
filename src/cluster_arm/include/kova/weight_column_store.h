#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kova/convolution_tiling.h"

namespace kova {

// The weight columns of one convolution call, every step's in walking
// order (F tile, K tile, kernel row), each step's rows whole as the four
// cores' banks hold them one run after another. A step is laid out the
// first time the call walks it and copied from here after.
class CallColumns {
 public:
  explicit CallColumns(const ConvolutionTiling& t);

  // Where each step's columns begin, and last the floats of all of them.
  static std::vector<std::size_t> StepOffsets(const ConvolutionTiling& t);
  std::uint32_t StepOf(std::uint32_t f, std::uint32_t k, std::uint32_t ky) const;
  float* Step(std::uint32_t step) { return columns_.get() + offsets_[step]; }
  bool Ready(std::uint32_t step) const { return ready_[step] != 0; }
  void MarkReady(std::uint32_t step) { ready_[step] = 1; }

 private:
  std::uint32_t k_tiles_, kernel_height_;
  std::vector<std::size_t> offsets_;
  std::vector<std::uint8_t> ready_;
  // Left unset until laid out: every float of a step is written then.
  std::unique_ptr<float[]> columns_;
};

// A cluster's laid-out weight columns, kept from frame to frame while its
// model stays loaded: a step's columns depend only on the call's weights
// and tiling, and laying them out again for every frame (and every XY
// tile) is most of the cluster CPU's work in deep layers. The weights of a
// loaded model are read-only for the cluster program; a host that rewrites
// them in place must load the model again. The columns of all clusters
// of the process share one budget; a call that does not fit it is laid
// out every time, as before.
class WeightColumnStore {
 public:
  static constexpr std::size_t kBudgetBytes = std::size_t{1} << 30;

  WeightColumnStore() = default;
  WeightColumnStore(const WeightColumnStore&) = delete;
  WeightColumnStore& operator=(const WeightColumnStore&) = delete;
  ~WeightColumnStore() { Clear(); }

  // The columns of the call over `weights` with tiling `t`, or null when
  // the budget has no room for them.
  CallColumns* Find(const float* weights, const ConvolutionTiling& t);
  // Forgets every call (a new model).
  void Clear();

 private:
  struct Entry {
    const float* weights;
    std::uint32_t kernel_width, kernel_height, cl_K, sld_K, cl_F, sld_F;
    std::size_t bytes;
    std::unique_ptr<CallColumns> columns;
  };
  std::vector<Entry> entries_;
};

}  // namespace kova
