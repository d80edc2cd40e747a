#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kova.h"
#include "nn_results.h"
#include "nn_shapes.h"

namespace kova::gui {

// The board the window runs on.
struct BoardChoice {
  std::uint32_t boardType = 0;      // KOVA_BOARD_TYPE; 0 is the simulator
  std::uint32_t boardNumber = 0;    // within its type
  std::uint32_t parallelCount = 0;  // 0: one instance on boardNumber; else boards 0.. in parallel
};

// The board type's name as the window shows it: "QB33.40", "simulator".
std::string boardTypeName(std::uint32_t boardType);

// Refuses model information the window cannot run: no output, other than
// one input, or an input with a zero dimension.
void checkModelInfo(const KOVA_MODEL_INFO& info);

// The runtime instances of the model in use, one per board used. Frames go
// to the instances' units in turn; the runtime is called from one thread at
// a time.
class BoardSession {
 public:
  BoardSession() = default;
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;
  ~BoardSession();

  BoardChoice choice;

  // Replaces the instances with new ones running model on every unit and
  // reads the model's information. Only one-input models with a non-empty
  // input and at least one output are accepted. Errors name modelFile.
  void open(const std::vector<std::uint32_t>& model, const std::string& modelFile);
  void destroyInstances();

  const std::vector<std::uint32_t>& handles() const { return handles_; }
  const KOVA_MODEL_INFO& modelInfo() const { return modelInfo_; }
  NnShapes shapes() const;
  bool planar() const;

  // Units each instance works on in turn in continuous runs: four for a
  // single-unit model on boards used in parallel (the QB3340 family has one
  // unit only), else one.
  std::uint32_t unitsPerInstance() const;

  // Frame frame goes to instance (frame / units) mod instances, unit frame
  // mod units. submit takes the input tensor before it returns; collect
  // waits for that unit's frame and reads its outputs.
  void submit(std::uint64_t frame, std::uint32_t units, const std::vector<float>& input);
  void collect(std::uint64_t frame, std::uint32_t units, NnOutputs& outputs, double& fps);

  // Waits until no unit of any instance is busy.
  void drain();

 private:
  std::uint32_t handleOf(std::uint64_t frame, std::uint32_t units) const;
  // "board 1 (QB55.90)": the board instance i runs on.
  std::string boardOf(std::size_t instance) const;
  // "Running a frame on board 1 (QB55.90), unit 2".
  std::string frameStep(std::uint64_t frame, std::uint32_t units) const;
  void checkInputSize(const std::vector<float>& input) const;
  void checkOutputSizes(const NnOutputs& outputs) const;

  std::vector<std::uint32_t> handles_;
  KOVA_MODEL_INFO modelInfo_{};
};

// One buffer of zeros per output shape, as large as the shape.
void prepareOutputs(const NnShapes& shapes, NnOutputs& outputs);

}  // namespace kova::gui
