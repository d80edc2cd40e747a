#pragma once

// ONNX models of one small layer repeated many times, built in memory: the
// compile time of such a chain shows how the compiler scales with the
// number of nodes, without a file of hundreds of megabytes on disk.

#include <cstdint>
#include <string>

namespace kova::compile_benchmark {

enum class chain_layer {
  conv,  // 1 x 1 convolution with weights and bias initializers
  abs,   // Abs, no constants
};

// Serialised bytes of a model of `nodes` layers, each reading the one
// before, on a 1 x 4 x 2 x 2 tensor.
std::string MakeChainModel(chain_layer layer, std::int64_t nodes);

}  // namespace kova::compile_benchmark
