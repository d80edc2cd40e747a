#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kova/memory_map.h"
#include "kova/platform.h"

namespace kova {

// A convolution step's weights as columns (see the convolution kernel),
// built once for the cluster's four cores: the rows fall into four parts,
// each core builds its own part first and then any part nobody has
// claimed, and reads the others' parts. The host keeps it beside the
// cluster: the board has no such buffer, its cores read the B banks as
// they are.
//
// No core waits for another beyond a short spin: with more threads than
// processors the builder of a part may be off its processor for a long
// while (measured: making cores meet once per step made frames slower),
// so a core that finds a part still being built builds all the columns
// into its own buffer instead.
//
// Two slots, one per step parity like the A and B banks. The cluster CPU
// opens step s + 2 only after every core has reached step s + 1, so a slot
// is built again only once no core reads it any more.
class SharedTileColumns {
 public:
  static constexpr std::uint32_t kParts = VXU_IN_CLUSTER;
  // Larger steps are built by every core for itself.
  static constexpr std::size_t kSlotFloats = std::size_t{1} << 17;

  SharedTileColumns() {
    for (Slot& slot : slots_) slot.columns = std::make_unique<float[]>(kSlotFloats);
  }

  // Back to the first step, for cores that start afresh (a stop may have
  // left them at different steps).
  void Reset() {
    std::fill(std::begin(steps_), std::end(steps_), 0);
    for (Slot& slot : slots_) {
      for (std::uint32_t k = 0; k < kParts; ++k) {
        slot.claimed[k].store(0, std::memory_order_relaxed);
        slot.built[k].store(0, std::memory_order_relaxed);
      }
    }
  }

  // Numbers the core's next step. Every core of the cluster runs the same
  // steps, so equal numbers on two cores mean the same step.
  std::uint64_t NextStep(std::uint32_t core) { return ++steps_[core]; }

  // The columns of `step`: `rows` rows of `row_floats`, where
  // build(first, end, columns) fills rows [first, end) of `columns`.
  template <typename Build>
  const float* Columns(std::uint32_t core, std::uint64_t step, std::size_t rows, std::size_t row_floats,
                       std::vector<float>& own, Build build) {
    const auto build_own = [&] {
      own.resize(rows * row_floats);
      build(std::size_t{0}, rows, own.data());
      return own.data();
    };
    if (rows * row_floats > kSlotFloats) return build_own();
    Slot& slot = slots_[step % 2];
    const std::size_t part_rows = (rows + kParts - 1) / kParts;
    const auto try_build = [&](std::uint32_t k) {
      std::uint64_t seen = slot.claimed[k].load(std::memory_order_relaxed);
      if (seen == step || !slot.claimed[k].compare_exchange_strong(seen, step, std::memory_order_relaxed)) return;
      const std::size_t first = std::min(rows, k * part_rows);
      build(first, std::min(rows, first + part_rows), slot.columns.get());
      slot.built[k].store(step, std::memory_order_release);
    };
    try_build(core);
    for (std::uint32_t k = 0; k < kParts; ++k) {
      if (slot.built[k].load(std::memory_order_acquire) != step) try_build(k);
    }
    for (std::uint32_t k = 0; k < kParts; ++k) {
      for (int spin = 0; slot.built[k].load(std::memory_order_acquire) != step; ++spin) {
        if (spin == kSpinsBeforeOwnBuild) return build_own();
        platform::CpuRelax();
      }
    }
    return slot.columns.get();
  }

 private:
  // Longer than building a part takes, far shorter than a time slice.
  static constexpr int kSpinsBeforeOwnBuild = 64;

  struct Slot {
    std::unique_ptr<float[]> columns;
    std::atomic<std::uint64_t> claimed[kParts] = {};  // the step each part is being built for
    std::atomic<std::uint64_t> built[kParts] = {};    // the step each part holds; steps count from 1
  };
  Slot slots_[2];
  std::uint64_t steps_[VXU_IN_CLUSTER] = {};
};

}  // namespace kova
