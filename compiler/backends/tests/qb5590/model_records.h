#pragma once

// Node records and network descriptions built by hand, the way the model
// reader hands them to the back-end, and a compile straight from them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "onnx_node.h"

namespace kova::qb5590_test {

// Operand numbers as the reader writes them: producing record, or the
// complement of a model input's ordinal.
inline std::int32_t ModelInput(std::int32_t ordinal) { return ~ordinal; }

network_info Inputs(std::initializer_list<network_input_shape> shapes);

onnx_node Node(layer_type type, std::initializer_list<std::int32_t> sources);
onnx_node Conv(std::int32_t source, std::int32_t input_channels, std::int32_t filters,
               std::int32_t kernel, std::int32_t stride, std::int32_t pad);
onnx_node Pool(layer_type type, std::int32_t source, std::int32_t kernel, std::int32_t stride);
onnx_node Dense(std::int32_t source, std::int32_t width, std::int32_t height, std::int32_t channels,
                std::int32_t outputs);

// Owns the constant arrays the records point at, like the reader does.
class Constants {
 public:
  const float* Make(std::size_t count, float first = 1.0f);

 private:
  std::vector<std::vector<float>> arrays;
};

struct CompileResult {
  int code = 0;
  std::string message;
  std::vector<std::uint32_t> words;
};

CompileResult Compile(const network_info& info, const std::vector<onnx_node>& nodes,
                      bool multi_unit);

}  // namespace kova::qb5590_test
