#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kova/convolution_tiling.h"

namespace kova {

// The weight columns of one convolution call, every step's in walking
// order (F tile, K tile, kernel row), each step's rows whole as the four
// cores' banks hold them one run after another. A step is laid out the
// first time a cluster walks it and read from here after. Clusters whose
// calls have the same weights share one; a step is filled by the first
// cluster to claim it, and the others lay it out into their banks until it
// is ready.
class CallColumns {
 public:
  // Null when the process's budget has no room for them.
  static std::shared_ptr<CallColumns> Create(const ConvolutionTiling& t);
  ~CallColumns();
  CallColumns(const CallColumns&) = delete;
  CallColumns& operator=(const CallColumns&) = delete;

  // Where each step's columns begin, and last the floats of all of them.
  static std::vector<std::size_t> StepOffsets(const ConvolutionTiling& t);
  std::uint32_t StepOf(std::uint32_t f, std::uint32_t k, std::uint32_t ky) const;
  float* Step(std::uint32_t step) { return columns_.get() + offsets_[step]; }

  // What a cluster does with a step's columns: read them here, fill them
  // here (it has claimed the step, and marks it ready once written), or lay
  // them out into its banks only.
  enum class Use { read, fill, bank_only };
  Use Claim(std::uint32_t step);
  void MarkReady(std::uint32_t step) { states_[step].store(kReady, std::memory_order_release); }

 private:
  static constexpr std::uint8_t kEmpty = 0, kClaimed = 1, kReady = 2;
  CallColumns(const ConvolutionTiling& t, std::vector<std::size_t> offsets, std::size_t bytes);

  std::uint32_t k_tiles_, kernel_height_;
  std::vector<std::size_t> offsets_;
  std::size_t bytes_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  // Left unset until laid out: every float of a step is written then.
  std::unique_ptr<float[]> columns_;
};

// A cluster's laid-out weight columns, kept from frame to frame while its
// model stays loaded: a step's columns depend only on the call's weights
// and tiling, and laying them out again for every frame (and every XY
// tile) was most of the cluster CPU's work in deep layers. The weights of
// a loaded model are read-only for the cluster program; a host that
// rewrites them in place must load the model again. The columns of all
// clusters of the process share one budget; a call that does not fit it
// is laid out every time.
class WeightColumnStore {
 public:
  static constexpr std::size_t kBudgetBytes = std::size_t{1} << 30;

  WeightColumnStore() = default;
  WeightColumnStore(const WeightColumnStore&) = delete;
  WeightColumnStore& operator=(const WeightColumnStore&) = delete;
  ~WeightColumnStore() { Clear(); }

  // The columns of the call over `weights` with tiling `t`: this store's
  // own, those of another store's call over the same weight values (the
  // units of a multi-unit model each hold a copy), or new ones; null when
  // the budget has no room.
  CallColumns* Find(const float* weights, const ConvolutionTiling& t);
  // Forgets every call (a new model, or the program's end).
  void Clear();

 private:
  struct Entry {
    const float* weights;
    ConvolutionTiling tiling;
    std::shared_ptr<CallColumns> columns;
  };
  std::vector<Entry> entries_;
};

}  // namespace kova
