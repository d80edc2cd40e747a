#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kova/process_processors.h"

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
// comes first; only that one reads the system's figures. Where they cannot
// be read, other work may run for all the process knows, and the board
// waits as it should then: a board that takes the processors for its own
// while other work wants them crawls (multi-unit frames ten times as
// long).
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
// soft interrupt and steal (time the host took the processor). None where
// the text lists none of those processors.
template <typename Counted>
std::optional<std::uint64_t> BusyTicks(std::string_view proc_stat, Counted counted) {
  std::optional<std::uint64_t> busy;
  while (!proc_stat.empty()) {
    const std::size_t end = proc_stat.find('\n');
    std::string_view line = proc_stat.substr(0, end);
    proc_stat.remove_prefix(end == std::string_view::npos ? proc_stat.size() : end + 1);
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] == ' ') continue;
    line.remove_prefix(3);
    int processor = 0;
    auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), processor);
    if (error != std::errc() || !counted(processor)) continue;
    if (!busy) busy = 0;
    // user, nice, system, idle, iowait, irq, softirq, steal
    constexpr bool kBusy[] = {true, true, true, false, false, true, true, true};
    for (const bool is_busy : kBusy) {
      while (at < line.data() + line.size() && *at == ' ') ++at;
      std::uint64_t ticks = 0;
      const auto read = std::from_chars(at, line.data() + line.size(), ticks);
      if (read.ec != std::errc()) break;
      at = read.ptr;
      if (is_busy) *busy += ticks;
    }
  }
  return busy;
}

class OtherWork {
 public:
  using Clock = std::chrono::steady_clock;

  OtherWork() = default;
  explicit OtherWork(std::string_view figures) { ReadFiguresFrom(figures); }

  // From the next look on, the system's figures are read from `figures`
  // (for tests: a file of set figures, or none), and the verdicts start
  // over. A path too long to keep is kept empty: no figures.
  void ReadFiguresFrom(std::string_view figures) {
    const std::lock_guard lock(looking_);
    if (figures.size() >= sizeof figures_) figures = {};
    *std::copy(figures.begin(), figures.end(), figures_) = '\0';
    looks_ = 0;
    next_look_.store(0, std::memory_order_relaxed);
  }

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
    // The processors of the process are read at every look, since a user
    // may change them while the board runs; a verdict over looks that
    // counted other processors would compare unlike figures.
    cpu_set_t processors;
    if (!ProcessorsOfTheProcess(processors)) return CannotLook();
    if (!CPU_EQUAL(&processors, &processors_)) {
      processors_ = processors;
      looks_ = 0;
    }
    std::string text;
    if (!ReadFigures(text)) return CannotLook();
    const std::optional<std::uint64_t> busy = BusyTicks(
        text, [&](int p) { return p >= 0 && p < CPU_SETSIZE && CPU_ISSET(p, &processors); });
    if (!busy) return CannotLook();
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    const double own_seconds = static_cast<double>(own.tv_sec) + own.tv_nsec * 1e-9;
    const double busy_seconds =
        static_cast<double>(*busy) / static_cast<double>(sysconf(_SC_CLK_TCK));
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

  // Called with looking_ held. False where the file cannot be read whole
  // (missing, hidden, a folder).
  bool ReadFigures(std::string& text) const {
    std::FILE* const file = std::fopen(figures_, "r");
    if (file == nullptr) return false;
    char block[4096];
    std::size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file)) != 0) text.append(block, read);
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    return whole;
  }

  // Called with looking_ held: no figures, so other work may run; the
  // verdicts start over once there are figures again.
  void CannotLook() {
    seen_.store(true, std::memory_order_relaxed);
    looks_ = 0;
  }

  std::atomic<Clock::rep> next_look_{0};
  std::atomic<bool> seen_{false};
  std::mutex looking_;
  // Kept by looking_: where the figures are read, the processors of the
  // last look, and the last looks' figures, in seconds. Nothing here has a
  // destructor: board threads may still look while the process exits.
  char figures_[4096] = "/proc/stat";
#if defined(__linux__)
  cpu_set_t processors_{};
#endif
  struct Sample {
    double busy;
    double own;
    double at;
  };
  static constexpr unsigned kSamples = kOtherWorkLooksCovered;
  Sample samples_[kSamples] = {};
  unsigned looks_ = 0;
};

// The process's one look at other work: its threads share the processors,
// so they share the verdict. Nothing to build when a library that holds
// it is loaded.
inline constinit OtherWork process_other_work;

}  // namespace kova
