// /proc/stat hidden from this process while an object lives, as a container
// that hides it would: an empty file bound over it in mounts of the
// process's own, so that no other process sees the change.
#pragma once

#include <string>

namespace kova::benchmarks {

class HiddenProcStat {
 public:
  // Gives the process mounts of its own. Call it before the process starts
  // a thread: the system refuses it to a process of several threads. Where
  // it fails, every HiddenProcStat says why.
  static void TakeOwnMounts();

  HiddenProcStat();
  ~HiddenProcStat();
  HiddenProcStat(const HiddenProcStat&) = delete;
  HiddenProcStat& operator=(const HiddenProcStat&) = delete;

  // Why /proc/stat could not be hidden; empty while it is.
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace kova::benchmarks
