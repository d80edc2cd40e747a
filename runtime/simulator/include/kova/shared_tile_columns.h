#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kova/memory_map.h"

namespace kova {

// A convolution step's weights as columns (see the convolution kernel),
// built by the first of the cluster's cores to need them and read by the
// others. The host keeps it beside the cluster: the board has no such
// buffer, its cores read the B banks as they are.
//
// Two slots, one per step parity like the A and B banks. The cluster CPU
// opens step s + 2 only after every core has reached step s + 1, so a slot
// is built again only once no core reads it any more.
class SharedTileColumns {
 public:
  // Numbers the core's next step. Every core of the cluster runs the same
  // steps, so equal numbers on two cores mean the same step; the counters
  // live here, with the slots they are matched against, so neither can
  // outlive the other.
  std::uint64_t NextStep(std::uint32_t core) { return ++steps_[core]; }

  // The columns of `step`, built by build(std::vector<float>&) into the
  // slot when no core has built them yet. A core that finds another one
  // building them builds its own copy into `own` rather than wait: with
  // more threads than cores the builder may be off its core for a while
  // (measured: waiting made frames slower than building four times).
  template <typename Build>
  const float* Columns(std::uint64_t step, std::vector<float>& own, Build build) {
    Slot& slot = slots_[step % 2];
    if (slot.built.load(std::memory_order_acquire) == step) return slot.columns.data();
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      build(own);
      return own.data();
    }
    if (slot.built.load(std::memory_order_relaxed) != step) {
      build(slot.columns);
      slot.built.store(step, std::memory_order_release);
    }
    return slot.columns.data();
  }

 private:
  struct Slot {
    std::mutex mutex;  // held by the core building the columns
    std::atomic<std::uint64_t> built{0};  // the step they are of; steps count from 1
    std::vector<float> columns;
  };
  Slot slots_[2];
  std::uint64_t steps_[VXU_IN_CLUSTER] = {};
};

}  // namespace kova
