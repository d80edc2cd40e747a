// A known load for benchmarks: processes that do nothing but compute, from
// construction until destruction, kept to the processors the calling process
// may use in turn: the k-th to the (k mod n)-th of its n processors.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kova::benchmarks {

class BusyProcesses {
 public:
  // `count` busy processes, as many on each processor as `count` allows.
  explicit BusyProcesses(int count);
  ~BusyProcesses();
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

  int count() const { return static_cast<int>(children_.size()); }
  // How many processors this process may use.
  static int Processors();

 private:
  std::vector<pid_t> children_;
};

}  // namespace kova::benchmarks
