#pragma once

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

namespace kova {

// Whether work of other processes runs on the processors this process may
// use. A yield that comes back late cannot tell: on a quiet machine a
// board's own threads, more than the processors, hold each other's
// processors for whole slices too. The system can: the time its
// processors were busy, less the process's own processor time, is other
// work's. Looked at every kOtherWorkLookEvery by whichever waiting thread
// comes first; only that one reads the system's figures.
inline constexpr std::chrono::milliseconds kOtherWorkLookEvery{50};
// Each verdict covers the time since this many looks before: the system
// counts its processors' time in hundredths of a second, so over one look
// on three processors that reading alone swung by half a processor either
// way.
inline constexpr int kOtherWorkLooksCovered = 4;
// Other work smaller than this share of one processor (kernel threads,
// interrupts, a shell, and the error of the system's counts: on three
// quiet processors up to a fifth of a processor either way) is no reason
// to change how the board waits; one busy process shows as a whole one.
inline constexpr double kOtherWorkProcessors = 0.5;

// Whether, over `interval_seconds`, the processors were busy long enough
// beyond the process's own time to show other work.
constexpr bool OtherWorkRan(double busy_seconds, double own_seconds, double interval_seconds) {
  return busy_seconds - own_seconds > kOtherWorkProcessors * interval_seconds;
}

// The busy clock ticks of the processors `counted` accepts, from the text
// of /proc/stat: each "cpuN" line's time in user, nice, system, interrupt,
// soft interrupt and steal (time the host took the processor).
template <typename Counted>
std::uint64_t BusyTicks(std::string_view proc_stat, Counted counted) {
  std::uint64_t busy = 0;
  while (!proc_stat.empty()) {
    const std::size_t end = proc_stat.find('\n');
    std::string_view line = proc_stat.substr(0, end);
    proc_stat.remove_prefix(end == std::string_view::npos ? proc_stat.size() : end + 1);
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] == ' ') continue;
    line.remove_prefix(3);
    int processor = 0;
    auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), processor);
    if (error != std::errc() || !counted(processor)) continue;
    // user, nice, system, idle, iowait, irq, softirq, steal
    constexpr bool kBusy[] = {true, true, true, false, false, true, true, true};
    for (const bool is_busy : kBusy) {
      while (at < line.data() + line.size() && *at == ' ') ++at;
      std::uint64_t ticks = 0;
      const auto read = std::from_chars(at, line.data() + line.size(), ticks);
      if (read.ec != std::errc()) break;
      at = read.ptr;
      if (is_busy) busy += ticks;
    }
  }
  return busy;
}

class OtherWork {
 public:
  using Clock = std::chrono::steady_clock;

  // The verdict of the last look, looking again where it is older than
  // kOtherWorkLookEvery.
  bool Seen(Clock::time_point now) {
    const Clock::rep at = now.time_since_epoch().count();
    if (at >= next_look_.load(std::memory_order_relaxed) && looking_.try_lock()) {
      if (at >= next_look_.load(std::memory_order_relaxed)) {
        Look(now);
        next_look_.store((now + kOtherWorkLookEvery).time_since_epoch().count(),
                         std::memory_order_relaxed);
      }
      looking_.unlock();
    }
    return seen_.load(std::memory_order_relaxed);
  }

 private:
  // Called with looking_ held.
  void Look(Clock::time_point now) {
#if defined(__linux__)
    static const cpu_set_t processors = [] {
      cpu_set_t set;
      CPU_ZERO(&set);
      sched_getaffinity(0, sizeof set, &set);
      return set;
    }();
    std::ifstream file("/proc/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::uint64_t busy = BusyTicks(
        text, [](int p) { return p >= 0 && p < CPU_SETSIZE && CPU_ISSET(p, &processors); });
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    const double own_seconds = static_cast<double>(own.tv_sec) + own.tv_nsec * 1e-9;
    const double busy_seconds =
        static_cast<double>(busy) / static_cast<double>(sysconf(_SC_CLK_TCK));
    const Sample sample{busy_seconds, own_seconds,
                        std::chrono::duration<double>(now.time_since_epoch()).count()};
    if (looks_ >= kOtherWorkLooksCovered) {
      const Sample& before = samples_[(looks_ - kOtherWorkLooksCovered) % kSamples];
      seen_.store(
          OtherWorkRan(sample.busy - before.busy, sample.own - before.own, sample.at - before.at),
          std::memory_order_relaxed);
    }
    samples_[looks_ % kSamples] = sample;
    ++looks_;
#else
    static_cast<void>(now);
#endif
  }

  std::atomic<Clock::rep> next_look_{0};
  std::atomic<bool> seen_{false};
  std::mutex looking_;
  // The last looks' figures, in seconds, kept by looking_.
  struct Sample {
    double busy;
    double own;
    double at;
  };
  static constexpr unsigned kSamples = kOtherWorkLooksCovered;
  Sample samples_[kSamples] = {};
  unsigned looks_ = 0;
};

}  // namespace kova
