// A plain single-thread evaluation of an ONNX network of Conv, Relu,
// MaxPool, Add, Concat, GlobalAveragePool, Flatten and Gemm, in float32 with
// the obvious loops: the yardstick the simulator's frames are checked and
// timed against. Anything else in the model is refused with an exception.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <onnx/onnx_pb.h>

namespace kova::benchmarks {

struct NaiveTensor {
  std::vector<std::int64_t> dims;  // N x C x H x W, or N x features
  std::vector<float> values;
};

class NaiveNetwork {
 public:
  explicit NaiveNetwork(onnx::ModelProto model);

  // Planar C x H x W in; the network's only output out, in ONNX's order.
  NaiveTensor Run(const std::vector<float>& planar_input) const;

 private:
  onnx::ModelProto model_;
  std::map<std::string, NaiveTensor> constants_;
};

}  // namespace kova::benchmarks
