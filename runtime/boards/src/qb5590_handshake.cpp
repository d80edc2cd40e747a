// The host's half of the counter handshake with a cluster program, over the
// board access library: the host counts in word 0 of the shared record's
// host_cpu_sync, the cluster answers in word 1.

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "kova/boards/c_kova_qb5590.h"
#include "kova/boards/qb5590_handshake.h"
#include "kova/ddr.h"
#include "paced_poll.h"

namespace kova {
namespace {

std::atomic<std::chrono::milliseconds::rep> time_limit_for_testing{0};

constexpr std::uint64_t kHostCounter =
    offsetof(ddr::CPUInterproc, host_cpu_sync) + HOST_SYNC_NUM * sizeof(std::uint32_t);
constexpr std::uint64_t kClusterCounter =
    offsetof(ddr::CPUInterproc, host_cpu_sync) + ARM_SYNC_NUM * sizeof(std::uint32_t);

}  // namespace

std::chrono::milliseconds HandshakeTimeLimit() {
  const auto limit = time_limit_for_testing.load(std::memory_order_relaxed);
  return limit > 0 ? std::chrono::milliseconds(limit) : kHandshakeTimeLimit;
}

std::chrono::milliseconds CatchUpTimeLimit() {
  return std::min(kCatchUpTimeLimit, HandshakeTimeLimit());
}

void SetHandshakeTimeLimitForTesting(std::chrono::milliseconds limit) {
  time_limit_for_testing.store(limit.count(), std::memory_order_relaxed);
}

}  // namespace kova

void C_KOVA_QB5590::Handshake(const kova::CoreAccess& cpu) const {
  if (!AwaitCluster(cpu, Arrive(cpu), kova::HandshakeTimeLimit())) {
    throw KOVA_QB5590_MEMORY_WRITE_ERROR;
  }
}

std::uint32_t C_KOVA_QB5590::Arrive(const kova::CoreAccess& cpu) const {
  std::uint32_t arrivals = 0;
  Read(cpu, interproc_address + kova::kHostCounter, &arrivals, 1, KOVA_QB5590_MEMORY_WRITE_ERROR);
  ++arrivals;
  Write(cpu, interproc_address + kova::kHostCounter, &arrivals, 1, KOVA_QB5590_MEMORY_WRITE_ERROR);
  return arrivals;
}

bool C_KOVA_QB5590::AwaitCluster(const kova::CoreAccess& cpu, std::uint32_t arrivals,
                                 std::chrono::milliseconds time_limit) const {
  return kova::PollUntil(
      [&] {
        std::uint32_t answered = 0;
        Read(cpu, interproc_address + kova::kClusterCounter, &answered, 1,
             KOVA_QB5590_MEMORY_WRITE_ERROR);
        return answered >= arrivals;
      },
      time_limit);
}

void C_KOVA_QB5590::SendRows(const kova::CoreAccess& cpu, std::uint32_t address, const float* rows,
                             std::uint64_t floats, std::uint32_t& arrivals) const {
  const std::uint32_t opened = Arrive(cpu);
  ++arrivals;
  if (!AwaitCluster(cpu, opened, kova::HandshakeTimeLimit())) throw KOVA_QB5590_MEMORY_WRITE_ERROR;
  Write(cpu, address, rows, floats, KOVA_QB5590_MEMORY_WRITE_ERROR);
  const std::uint32_t closed = Arrive(cpu);
  ++arrivals;
  if (!AwaitCluster(cpu, closed, kova::HandshakeTimeLimit())) throw KOVA_QB5590_MEMORY_WRITE_ERROR;
}

// The host's arrivals alone let the cluster through its Syncs. The host
// waits a moment for the last answer, by which the cluster has flagged
// itself busy, so that a caller polling the status sees the frame; an
// answer that does not come is waited for before the next frame. A cluster
// given no arrival for this input is left waiting too, so a failure before
// any arrival changes nothing.
void C_KOVA_QB5590::KeepClustersInStep(std::uint32_t unit, const std::uint32_t* arrivals) noexcept {
  constexpr std::uint32_t kArrivalsPerInput = 2;
  bool any_arrived = false;
  for (std::uint32_t cluster = FirstCluster(unit); cluster <= LastCluster(unit); ++cluster) {
    any_arrived = any_arrived || arrivals[cluster] != 0;
  }
  if (!any_arrived) return;
  for (std::uint32_t cluster = FirstCluster(unit); cluster <= LastCluster(unit); ++cluster) {
    try {
      for (std::uint32_t k = arrivals[cluster]; k < kArrivalsPerInput; ++k) {
        unanswered[cluster] = Arrive(cpu_access[cluster]);
      }
    } catch (KOVA_QB5590_RESULT) {
      // The link to this cluster fails as well; the frame's failure is
      // reported already.
    }
  }
  try {
    CatchUp(unit, kova::CatchUpTimeLimit());
  } catch (KOVA_QB5590_RESULT) {
    // Left for the next frame to wait for.
  }
}

bool C_KOVA_QB5590::CatchUp(std::uint32_t unit, std::chrono::milliseconds time_limit) {
  bool answered = true;
  for (std::uint32_t cluster = FirstCluster(unit); cluster <= LastCluster(unit); ++cluster) {
    if (unanswered[cluster] == 0) continue;
    if (AwaitCluster(cpu_access[cluster], unanswered[cluster], time_limit)) {
      unanswered[cluster] = 0;
    } else {
      answered = false;
    }
  }
  return answered;
}
