#pragma once

#include <cstdint>

#include "kova/compute_slots.h"
#include "kova/counter_wait.h"
#include "kova/kept_processors.h"
#include "kova/staged_wait.h"
#include "kova/stop_request.h"

namespace kova {

// How the threads of a board, and the host threads that meet them, wait
// for a counter: staged (kova/staged_wait.h), and a thread holding a
// compute slot gives it up while it waits.
class StagedCounterWaits final : public CounterWaits {
 public:
  bool Wait(std::uint32_t& word, std::uint32_t target, Deadline deadline) override {
    ComputeSlots* const slots = GiveBackComputeSlot();
    const bool in_time = WaitUntil(
        word, [target](std::uint32_t value) { return CounterReached(value, target); }, deadline);
    if (slots != nullptr) HoldComputeSlot(*slots);
    return in_time;
  }
};

inline StagedCounterWaits staged_counter_waits;

// While it lives, the calling thread waits for counters through the staged
// waits; then the waits bound before are back: for a host call that meets
// a board's threads.
class StagedWaitsOfThisCall {
 public:
  StagedWaitsOfThisCall() : before_(BindCounterWaits(&staged_counter_waits)) {}
  ~StagedWaitsOfThisCall() { BindCounterWaits(before_); }
  StagedWaitsOfThisCall(const StagedWaitsOfThisCall&) = delete;
  StagedWaitsOfThisCall& operator=(const StagedWaitsOfThisCall&) = delete;

 private:
  CounterWaits* before_;
};

// The body of every board thread (a cluster program, a vector-core server):
// its waits are staged and watch the board's stop request, and a stop
// unwinds it to here. A thread given `slots` computes only while it holds
// one of them; one given a processor keeps to it while the machine is
// quiet.
template <typename Body>
void RunBoardThread(const StopRequest& stop, Body body, ComputeSlots* slots = nullptr,
                    int processor = -1) {
  BindStopRequest(stop);
  BindCounterWaits(&staged_counter_waits);
  kept_processors::AssignCallingThread(processor);
  try {
    if (slots != nullptr) HoldComputeSlot(*slots);
    body();
  } catch (const BoardStopped&) {
    // The board is being stopped: the thread ends where it was.
  }
  GiveBackComputeSlot();
}

}  // namespace kova
