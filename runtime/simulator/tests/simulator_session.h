#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kova/runtime/simulator_functions.h"

namespace kova::testing {

// One simulator instance for a test, destroyed at its end.
class SimulatorSession {
 public:
  SimulatorSession();
  ~SimulatorSession();
  SimulatorSession(const SimulatorSession&) = delete;
  SimulatorSession& operator=(const SimulatorSession&) = delete;

  std::uint32_t id() const { return id_; }
  // Up to four models, one per unit; an empty model is passed as null.
  KOVA_SIMULATOR_RESULT Initialize(const std::vector<std::vector<std::uint32_t>>& models);
  // Process, then poll the status until the frame is over.
  void RunFrame(std::uint32_t unit, const std::vector<std::vector<float>>& inputs);
  std::vector<float> Output(std::uint32_t unit, std::uint32_t output_index);

 private:
  std::uint32_t id_ = 0;
};

// A tensor of depth d padded to even depth, as the host hands inputs over.
std::vector<float> PadDepth(const std::vector<float>& tensor, std::uint32_t depth);
std::vector<float> ReadFixture(const std::string& name);
// Recomputes word 0 after a test has changed a model.
void Reseal(std::vector<std::uint32_t>& model);

}  // namespace kova::testing
