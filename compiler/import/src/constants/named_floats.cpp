// Float data of a named constant, the form in which every record field of
// weights, bias and batch-normalization arrays is read.

#include "constants/record_constants.h"
#include "constants/tensor_data.h"
#include "constants/tensor_values.h"

namespace {

bool FloatType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::FLOAT16});
}

}  // namespace

std::int32_t record_constants::ReadFloats(const onnx::TensorProto& tensor, const float*& data,
                                          std::int32_t& count) const {
  return ReadFloatTensor(tensor, buffers, message, data, count);
}

std::int32_t ReadFloatConstant(const record_constants& r, const onnx::TensorProto& constant,
                               const std::string& tensor, const char* type_error,
                               const float*& data, std::int32_t& count) {
  if (!FloatType(constant)) {
    r.message.Append(type_error);
    const auto type = static_cast<onnx::TensorProto::DataType>(constant.data_type());
    const std::string type_name = onnx::TensorProto::DataType_IsValid(type)
                                      ? onnx::TensorProto::DataType_Name(type)
                                      : "code " + std::to_string(constant.data_type());
    r.message.ExplainRefusal(
        "the kit reads weights, biases and slopes of type FLOAT or FLOAT16, and '" + tensor +
        "' is " + type_name);
    return READER_MODEL_ERROR;
  }
  return r.ReadFloats(constant, data, count);
}

std::int32_t ReadNamedFloats(const record_constants& r, const std::string& tensor,
                             const char* type_error, const float*& data, std::int32_t& count) {
  data = nullptr;
  count = 0;
  if (tensor.empty() || tensor == "NONE") return READER_OK;
  // An Identity between a constant and its reader (PyTorch writes one where
  // a module's weights are used twice) is the constant itself.
  const onnx::TensorProto* constant = r.graph.FindConstantTensor(r.graph.TraceIdentity(tensor));
  if (constant == nullptr) return READER_OK;
  return ReadFloatConstant(r, *constant, tensor, type_error, data, count);
}
