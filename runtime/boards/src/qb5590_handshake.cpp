// The host's half of the counter handshake with a cluster program, over the
// board access library: the host counts in word 0 of the shared record's
// host_cpu_sync, the cluster answers in word 1.

#include <atomic>
#include <cstddef>
#include <thread>

#include "kova/boards/c_kova_qb5590.h"
#include "kova/boards/qb5590_handshake.h"
#include "kova/ddr.h"

namespace kova {
namespace {

std::atomic<std::chrono::milliseconds::rep> time_limit_for_testing{0};

// Each poll is a transfer over the board's link; a cluster that is running
// a frame takes long to answer, so after a few yields the polls slow down
// rather than keep a processor busy.
constexpr int kPollsBeforePausing = 64;
constexpr std::chrono::microseconds kPauseBetweenPolls{100};

constexpr std::uint64_t kHostCounter =
    offsetof(ddr::CPUInterproc, host_cpu_sync) + HOST_SYNC_NUM * sizeof(std::uint32_t);
constexpr std::uint64_t kClusterCounter =
    offsetof(ddr::CPUInterproc, host_cpu_sync) + ARM_SYNC_NUM * sizeof(std::uint32_t);

}  // namespace

std::chrono::milliseconds HandshakeTimeLimit() {
  const auto limit = time_limit_for_testing.load(std::memory_order_relaxed);
  return limit > 0 ? std::chrono::milliseconds(limit) : kHandshakeTimeLimit;
}

void SetHandshakeTimeLimitForTesting(std::chrono::milliseconds limit) {
  time_limit_for_testing.store(limit.count(), std::memory_order_relaxed);
}

}  // namespace kova

void C_KOVA_QB5590::Handshake(const kova::CoreAccess& cpu) const {
  const auto deadline = std::chrono::steady_clock::now() + kova::HandshakeTimeLimit();
  std::uint32_t arrivals = 0;
  Read(cpu, interproc_address + kova::kHostCounter, &arrivals, 1, KOVA_QB5590_MEMORY_WRITE_ERROR);
  ++arrivals;
  Write(cpu, interproc_address + kova::kHostCounter, &arrivals, 1, KOVA_QB5590_MEMORY_WRITE_ERROR);
  for (int polls = 0;; ++polls) {
    std::uint32_t answered = 0;
    Read(cpu, interproc_address + kova::kClusterCounter, &answered, 1,
         KOVA_QB5590_MEMORY_WRITE_ERROR);
    if (answered >= arrivals) return;
    if (std::chrono::steady_clock::now() >= deadline) throw KOVA_QB5590_MEMORY_WRITE_ERROR;
    if (polls < kova::kPollsBeforePausing) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(kova::kPauseBetweenPolls);
    }
  }
}
