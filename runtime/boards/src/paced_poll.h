#pragma once

// Waiting on a board through its access library: every poll is a transfer
// over the board's link, and a board busy with a frame or a program start
// takes long to answer, so after a few yields the polls slow down rather
// than keep a processor busy, and a board that never answers costs at most
// the time limit.

#include <chrono>
#include <thread>

namespace kova {

inline constexpr int kPollsBeforePausing = 64;
inline constexpr std::chrono::microseconds kPauseBetweenPolls{100};

// Polls `ready` until it answers true (true) or `time_limit` has passed
// (false). Whatever `ready` throws ends the wait.
template <typename Ready>
bool PollUntil(Ready&& ready, std::chrono::steady_clock::duration time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  for (int polls = 0;; ++polls) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (polls < kPollsBeforePausing) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(kPauseBetweenPolls);
    }
  }
}

}  // namespace kova
