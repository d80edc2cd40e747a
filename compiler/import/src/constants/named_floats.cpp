// Float data of a named constant, the form in which every record field of
// weights, bias and batch-normalization arrays is read.

#include "constants/tensor_values.h"
#include "onnx_class.h"

namespace {

bool FloatType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::FLOAT16});
}

}  // namespace

std::int32_t onnx_class::ReadNamedFloats(const std::string& tensor, const char* type_error,
                                         const float*& data, std::int32_t& count) {
  data = nullptr;
  count = 0;
  if (tensor.empty() || tensor == "NONE") return READER_OK;
  // An Identity between a constant and its reader (PyTorch writes one where
  // a module's weights are used twice) is the constant itself.
  const onnx::TensorProto* constant = FindConstantTensor(TraceIdentity(tensor));
  if (constant == nullptr) return READER_OK;
  if (!FloatType(*constant)) {
    AppendMessage(type_error);
    return READER_MODEL_ERROR;
  }
  return ReadFloatTensor(*constant, data, count);
}
