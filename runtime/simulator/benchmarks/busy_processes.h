// A known load for benchmarks: processes that do nothing but compute, from
// construction until destruction, the k-th kept to the k-th processor the
// calling process may use.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kova::benchmarks {

class BusyProcesses {
 public:
  // `count` busy processes, at most one per processor this process may use.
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
