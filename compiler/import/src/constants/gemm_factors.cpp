// Gemm computes alpha * A * B + beta * C, with C broadcast over the
// outputs; a dense layer adds one bias value per output to A * B.

#include "attributes/operator_params.h"
#include "constants/record_constants.h"
#include "reader_messages.h"

std::int32_t ApplyGemmFactors(const record_constants& r) {
  const onnx::NodeProto& node = r.node;
  onnx_node& record = r.record;
  const float alpha = FloatAttribute(node, "alpha", 1.0f);
  const float beta = FloatAttribute(node, "beta", 1.0f);
  // Scaled copies: the stored values belong to the parsed model.
  const auto scaled = [&r](const float*& values, std::int32_t& count, std::int32_t wanted,
                           float factor) {
    float* copy = r.buffers.Allocate(static_cast<std::size_t>(wanted));
    if (copy == nullptr) return false;
    for (std::int32_t i = 0; i < wanted; ++i) copy[i] = values[count == 1 ? 0 : i] * factor;
    values = copy;
    count = wanted;
    return true;
  };
  bool allocated = true;
  if (alpha != 1.0f && record.weights != nullptr) {
    allocated = scaled(record.weights, record.weights_number, record.weights_number, alpha);
  }
  const bool broadcast = record.bias_number == 1 && record.output_channels > 1;
  // Only C itself: a bias Add folded after the Gemm is added as it is.
  const bool has_c = node.input_size() >= 3 && !node.input(2).empty();
  if (allocated && has_c && record.bias != nullptr && (beta != 1.0f || broadcast)) {
    allocated = scaled(record.bias, record.bias_number,
                       broadcast ? record.output_channels : record.bias_number, beta);
  }
  if (!allocated) {
    r.message.Append(kNoBufferMemory);
    return READER_NO_MEMORY;
  }
  return READER_OK;
}
