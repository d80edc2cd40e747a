#pragma once

// ONNX networks compiled for the QB3340 family and run through the runtime's
// exports on board type 1 or 3, against numpy's float64 answers (the
// emulator's fixtures and make_qb3340_runtime_models.py) and, bit for bit,
// against the engine emulator run directly on the same model. Shared by the
// tests of the emulated engine and of the virtual boards.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kova.h"

namespace kova::qb3340_test {

struct Shape {
  std::uint32_t channels = 0, height = 0, width = 0;
  std::size_t count() const { return std::size_t{channels} * height * width; }
};

struct Case {
  std::string folder, name;
  Shape in;
  std::vector<Shape> results;
  std::string onnx() const { return folder + "/" + name + ".onnx"; }
  std::string input() const { return folder + "/" + name + ".in"; }
  // numpy's values of one result, C x H x W; empty when the file is short.
  std::vector<double> numpy(std::size_t result) const;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The networks of the emulator's fixtures and make_qb3340_runtime_models.py.
std::vector<Case> Cases();
const Case& CaseNamed(const std::string& name);
// The networks a fixture folder's cases.txt lists.
std::vector<Case> CasesIn(const std::string& folder);

// The Config Block of the case's network; fails the test when it does not compile.
std::vector<std::uint32_t> Compile(const Case& c);

// C x H x W values in the planar layout the family takes: rows of even width.
std::vector<float> PlanarInput(const std::vector<float>& values, const Shape& shape);

// A runtime instance with a compiled model on a QB3340-family board type.
class RuntimeBoard {
 public:
  RuntimeBoard(const std::vector<std::uint32_t>& model, std::uint32_t board_type);
  ~RuntimeBoard() { KOVA_Destroy(handle_); }
  RuntimeBoard(const RuntimeBoard&) = delete;
  RuntimeBoard& operator=(const RuntimeBoard&) = delete;

  KOVA_RESULT initialized() const { return initialized_; }
  std::uint32_t handle() const { return handle_; }
  KOVA_MODEL_INFO Info() const;
  // Runs one frame and returns every result, interleaved; `fps` receives
  // the frame rate.
  std::vector<std::vector<float>> Run(const std::vector<float>& planar, bool stream = false,
                                      double* fps = nullptr);

 private:
  std::uint32_t handle_ = 0;
  KOVA_RESULT initialized_ = KOVA_RESULT_UNKNOWN_ERROR;
};

// Runs the case on the board type: every value within `tolerance` x (1 +
// |numpy's value|) of numpy's.
void CheckAgainstNumpy(const Case& c, std::uint32_t board_type, double tolerance);

// Runs the case on the board type: within float tolerance of numpy, and
// the same bits as the engine emulator gives on its own.
void CheckAgainstNumpyAndTheEmulator(const Case& c, std::uint32_t board_type);

// What a network of a fixture's expectations.txt must give: "runs" (right
// numbers through the runtime), "refused" (at compile, the error holding
// `text`) or "either" (a shape of a sweep).
struct Expectation {
  std::string folder, name, outcome, text;
};

inline void PrintTo(const Expectation& e, std::ostream* os) { *os << e.name; }

// The folder's expectations of the sweep (outcome "either") or of the rest,
// from `file` in the folder.
std::vector<Expectation> Expectations(const std::string& folder, bool sweep,
                                      const std::string& file = "expectations.txt");

// The cases a folder's cases.txt lists, read once.
const std::vector<Case>& CachedCasesIn(const std::string& folder);

// Each result, interleaved (depth innermost), against numpy's within
// `tolerance` x (1 + |numpy's value|) and, where given, bit for bit
// against the emulator's planar results.
void ExpectResults(const Case& c, const std::vector<std::vector<float>>& actual, double tolerance,
                   const std::vector<std::vector<float>>* emulated = nullptr);

// Compiles the network and, where it compiles, runs it through the runtime
// on the virtual QB3340 board against numpy (within `tolerance`, as
// CheckAgainstNumpy); true when it compiled.
bool CheckExpectation(const Expectation& e, double tolerance);

// Process hands out its own frame, ProcessStream the frame of the call
// before, a Process in between its own.
void CheckFrameOrder(std::uint32_t board_type);

}  // namespace kova::qb3340_test
