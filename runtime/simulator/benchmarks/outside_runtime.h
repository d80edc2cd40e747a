// An outside runtime's times for the network benchmark's models, as a
// yardstick beside the simulator's: time_outside_runtime.mjs run under
// node, with onnxruntime-node where scripts/install-outside-runtime.sh put
// it. Opt-in: the folder comes from the environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::benchmarks {

// The folder KOVA_OUTSIDE_RUNTIME names, or empty when it is not set.
std::string OutsideRuntimeFolder();
// Whether KOVA_OUTSIDE_RUNTIME names a folder; where it does not, says on
// the error stream that there will be no outside runtime times.
bool OutsideRuntimeNamed();

struct OutsideRuntimeTimes {
  double one_thread_ms = 0.0;
  double all_threads_ms = 0.0;
  std::vector<float> output;  // the model's first output, as the runtime lays it out
  std::string error;          // why there are no times
};

// Medians of the model's runs on one thread and on all processors, its
// input `x` being the float32 file `input` of dimensions `dims`.
OutsideRuntimeTimes TimeInOutsideRuntime(const std::string& folder, const std::string& model,
                                         const std::string& input,
                                         const std::vector<std::int64_t>& dims);

}  // namespace kova::benchmarks
