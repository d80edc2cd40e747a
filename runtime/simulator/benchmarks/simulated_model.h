// What the simulator benchmarks share: reading their generated files, and a
// network compiled for the QB5590 family from ONNX and loaded into unit 0 of
// a simulator instance (board type 0) whose frames they time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::benchmarks {

std::vector<char> ReadBytes(const std::string& path);
// Little-endian float32 values; empty when the file is missing.
std::vector<float> ReadFloats(const std::string& path);

// Whether `output`, interleaved H x W x `channels` as the host receives it,
// matches `planar`, the same values `channels` x H x W, within rtol 1e-4
// and atol 1e-4 x max|planar|: the two sum in different orders. A flat
// vector is one pixel of all its values.
bool InterleavedMatchesPlanar(const std::vector<float>& output, const std::vector<float>& planar,
                              std::size_t channels);

class SimulatedModel {
 public:
  SimulatedModel(const std::vector<char>& onnx, bool multi_unit);
  ~SimulatedModel();
  SimulatedModel(const SimulatedModel&) = delete;
  SimulatedModel& operator=(const SimulatedModel&) = delete;

  // Why the model did not compile or load; empty when it is ready.
  const std::string& error() const { return error_; }
  // Values of the first output, as the host receives them.
  std::size_t output_size() const { return output_size_; }

  // One frame: KOVA_Process, status polling until it ends, KOVA_GetOutput.
  bool RunFrame(const float* input, float* output);

 private:
  std::uint32_t* model_ = nullptr;
  std::uint32_t handle_ = 0;
  bool created_ = false;
  std::size_t output_size_ = 0;
  std::string error_;
};

}  // namespace kova::benchmarks
