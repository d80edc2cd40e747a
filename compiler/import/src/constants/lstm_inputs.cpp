// The constant inputs of an LSTM record.

#include <algorithm>
#include <string>
#include <vector>

#include "constants/record_constants.h"
#include "constants/tensor_data.h"
#include "constants/tensor_values.h"
#include "refusal_tail.h"

namespace {

// Accepts a tensor that declares no element type, or FLOAT, INT32 or FLOAT16. Any other type makes
// tensor_of treat the operand as absent rather than refuse it.
bool LstmInputType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(
      tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::INT32, onnx::TensorProto::FLOAT16});
}

}  // namespace

std::int32_t ReadLstmInputs(const record_constants& r) {
  const onnx::NodeProto& node = r.node;
  onnx_node& record = r.record;
  // Each entry ties an LSTM operand index, in ONNX input order (1 W, 2 R, 3 B, 5 initial_h, 6
  // initial_c, 7 P), to the record's pointer and count fields that receive it.
  struct float_input {
    int operand;
    const float** data;
    std::int32_t* count;
  };
  const float_input float_inputs[] = {
      {1, &record.lstm_w, &record.lstm_w_number},
      {2, &record.lstm_r, &record.lstm_r_number},
      {3, &record.lstm_b, &record.lstm_b_number},
      {5, &record.lstm_initial_h, &record.lstm_initial_h_number},
      {6, &record.lstm_initial_c, &record.lstm_initial_c_number},
      {7, &record.lstm_p, &record.lstm_p_number},
  };
  // Gives null for an index past the node's inputs, an input that is not a constant, or a type
  // LstmInputType rejects. Optional operands that are left out are therefore skipped without a
  // refusal.
  const auto tensor_of = [&](int i) -> const onnx::TensorProto* {
    if (i >= node.input_size()) return nullptr;
    const onnx::TensorProto* tensor = r.graph.FindConstantTensor(node.input(i));
    return tensor != nullptr && LstmInputType(*tensor) ? tensor : nullptr;
  };
  for (const float_input& input : float_inputs) {
    const onnx::TensorProto* tensor = tensor_of(input.operand);
    if (tensor == nullptr) continue;
    const std::int32_t result = r.ReadFloats(*tensor, *input.data, *input.count);
    if (result != READER_OK) return result;
  }
  // Operand 4 is sequence_lens. ReadIntTensor stores its integers in place in their stored width,
  // and TensorIntegers then reads them again as 64-bit values for the check.
  if (const onnx::TensorProto* lengths = tensor_of(4)) {
    const std::int32_t result = ReadIntTensor(*lengths, r.message, record.lstm_sequence_lens,
                                              record.lstm_sequence_lens_number);
    if (result != READER_OK) return result;
    // The compilers run one sequence length: every batch entry must use it.
    const std::vector<std::int64_t> values =
        TensorIntegers(*lengths).value_or(std::vector<std::int64_t>{});
    // With lstm_input_dims[0] of 10, sequence_lens {10, 10} passes and {10, 7} is refused. Values
    // TensorIntegers cannot read become an empty list, which passes the check.
    const std::int64_t steps = record.lstm_input_dims[0];
    if (std::ranges::any_of(values, [&](std::int64_t length) { return length != steps; })) {
      r.message.Append("ERROR: LSTM node sequence_Lens are not all equal.");
      r.message.ExplainRefusal(
          "the kit runs every batch entry through the whole sequence, so each value of "
          "sequence_lens must be its length, " +
          std::to_string(steps) + " steps, and they are " + ValueListText(values));
      return READER_INVALID_ARGUMENT;
    }
  }
  return READER_OK;
}
