#pragma once

#include <cstdint>
#include <vector>

#include "kova/convolution_tiling.h"
#include "kova/ddr.h"
#include "kova/sync.h"

namespace kova {

// The steps of one tiled convolution, shared by a cluster's CPU and its
// four vector cores. The CPU fills the banks of a step and opens it; each
// core's part of an open step (its positions times the step's weight
// columns, added to its sums) is then run by whichever thread of the
// cluster takes it first: the core's own, another core's done with its
// own part, or the CPU once it has filled and opened the next step and
// finds a part nobody has begun. Where other work has descheduled a core's
// thread, the step goes on without it instead of waiting a time slice for
// it. A step opens while the parts of the step before may still run, so a
// core's thread done with one part goes on to its next without sleeping.
//
// A part is run whole by one thread, and a core's parts one after another
// in step order (a part is taken only once the core's part of the step
// before has finished), with the core's sums kept here between them: the
// results are the same bits whoever runs which part.
class ConvolutionSteps {
 public:
  // Steps are numbered on from call to call, so a thread still walking an
  // earlier call's steps finds every one of them taken. Step s of a call
  // is (XY tile, F tile, K tile, kernel row) in loop order, counted from
  // the call's first step; its A/B bank pair is that count % 2 and its
  // tile's C bank tile % 2.
  struct Step {
    std::uint32_t xy_tile, f_tile, k_tile, kernel_row, tile, ab;
    bool opens_tile, closes_tile;
  };

  // The CPU, while no core is in a call.
  void Reset() {
    first_ = count_ = 0;
    std::atomic_ref<std::uint32_t>(opened_).store(0, std::memory_order_relaxed);
    for (std::uint32_t& progress : progress_)
      std::atomic_ref<std::uint32_t>(progress).store(0, std::memory_order_relaxed);
  }

  // The CPU, before it requests the call from the cores: the call's steps
  // follow the last call's.
  void Begin(const ConvolutionTiling& tiling, bool has_bias, float negative_scale) {
    first_ += count_;
    tiling_ = tiling;
    has_bias_ = has_bias;
    negative_scale_ = negative_scale;
    f_tiles_ = ConvolutionTiling::TileCount(tiling.cl_F, tiling.sld_F);
    steps_per_tile_ =
        ConvolutionTiling::TileCount(tiling.cl_K, tiling.sld_K) * tiling.kernel_height;
    count_ = ConvolutionTiling::TileCount(tiling.cl_XY, tiling.sld_XY) * f_tiles_ * steps_per_tile_;
  }

  // The CPU, once `core` has first taken a call (and so published its side
  // of a step in its record).
  void TakeCore(std::uint32_t core, const ddr::VXUInterproc& record) {
    parts_[core] = record.convolution_part;
    core_objects_[core] = record.core_object;
  }

  // The CPU: the banks of `step` are filled, and the parts of the step
  // before last are finished (their banks are the ones just filled).
  // Where cores sleep, it wakes one of them, which wakes the next: the
  // CPU fills the banks of every step, so the wake-ups' cost is kept off
  // it. (Every sleeper waits for this step: the steps before are open.)
  void Open(std::uint32_t step) { platform::StoreAndWakeOne(opened_, step + 1); }

  // Waits until `step` is open (throws BoardStopped as every wait does).
  void AwaitOpen(std::uint32_t step) {
    WaitForCounter(opened_, step + 1);
    platform::PassOnWake(opened_);
  }

  // Runs `core`'s part of the open `step` unless another thread has taken
  // it already, or the core's part of the step before has not finished
  // (then whoever runs that part, or the CPU, takes this one later).
  void RunIfFree(std::uint32_t core, std::uint32_t step) {
    std::uint32_t free = 2 * step;
    if (!std::atomic_ref<std::uint32_t>(progress_[core])
             .compare_exchange_strong(free, free + 1, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
      return;
    }
    parts_[core](core_objects_[core], *this, step);
    platform::StoreAndWake(progress_[core], 2 * step + 2);
  }

  // Waits until `core`'s part of `step` is finished, by whichever thread.
  void AwaitFinished(std::uint32_t core, std::uint32_t step) {
    WaitForCounter(progress_[core], 2 * step + 2);
  }

  // Ends the sleep of every thread waiting here, so it looks at its stop
  // request.
  void WakeAll() {
    platform::WakeWordWaiters(opened_);
    for (std::uint32_t& progress : progress_) platform::WakeWordWaiters(progress);
  }

  // The current call's steps.
  std::uint32_t First() const { return first_; }
  std::uint32_t Count() const { return count_; }
  Step StepAt(std::uint32_t step) const {
    const std::uint32_t in_call = step - first_;
    const std::uint32_t tile = in_call / steps_per_tile_;
    const std::uint32_t in_tile = in_call % steps_per_tile_;
    return {tile / f_tiles_,
            tile % f_tiles_,
            in_tile / tiling_.kernel_height,
            in_tile % tiling_.kernel_height,
            tile,
            in_call % 2,
            in_tile == 0,
            in_tile + 1 == steps_per_tile_};
  }
  const ConvolutionTiling& Tiling() const { return tiling_; }
  bool HasBias() const { return has_bias_; }
  float NegativeScale() const { return negative_scale_; }
  // A core's sums of its positions in the current tile, from the tile's
  // first step to its last.
  std::vector<float>& SumsOf(std::uint32_t core) { return sums_[core]; }

 private:
  ConvolutionTiling tiling_{};
  bool has_bias_ = false;
  float negative_scale_ = 0.0f;
  std::uint32_t f_tiles_ = 1, steps_per_tile_ = 1, first_ = 0, count_ = 0;
  // Steps opened so far (the CPU alone writes it).
  std::uint32_t opened_ = 0;
  // Per core: twice the number of its parts finished, plus one while a
  // thread runs the next one.
  std::uint32_t progress_[VXU_IN_CLUSTER] = {};
  std::vector<float> sums_[VXU_IN_CLUSTER];
  ddr::ConvolutionPart parts_[VXU_IN_CLUSTER] = {};
  void* core_objects_[VXU_IN_CLUSTER] = {};
};

}  // namespace kova
