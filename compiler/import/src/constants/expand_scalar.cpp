// Weights the reader computes for a SCALE record of an element-wise operator
// with a scalar constant: the constant spread over the channels.

#include <algorithm>

#include "constants/record_constants.h"
#include "reader_messages.h"

std::int32_t ExpandScalar(const record_constants& r) {
  onnx_node& record = r.record;
  const std::string& op = r.node.op_type();
  const bool element_wise =
      op == "Mul" || op == "Add" || op == "Sub" || op == "Div" || op == "MatMul";
  if (!element_wise || record.type != SCALE || record.weights_number != 1 ||
      record.weights == nullptr) {
    return READER_OK;
  }
  const float c = record.weights[0];
  // One value for each channel of the operand as it lies, which the record
  // carries from validation on.
  const auto n = static_cast<std::size_t>(std::max(record.input_channels, 0));
  float* scale = r.buffers.Allocate(n);
  float* shift = r.buffers.Allocate(n);
  if (scale == nullptr || shift == nullptr) {
    r.message.Append(kNoBufferMemory);
    return READER_NO_MEMORY;
  }
  float scale_value = c, shift_value = 0.0f;
  if (op == "Div") scale_value = 1.0f / c, record.bias_present = 0;
  if (op == "Sub") scale_value = 1.0f, shift_value = -c, record.bias_present = 1;
  if (op == "Add") scale_value = 1.0f, shift_value = c, record.bias_present = 1;
  std::fill(scale, scale + n, scale_value);
  std::fill(shift, shift + n, shift_value);
  record.weights = scale;
  record.bias = shift;
  record.weights_number = record.bias_number = static_cast<std::int32_t>(n);
  return READER_OK;
}
