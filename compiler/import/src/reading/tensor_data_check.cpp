/*
 * Rejects constant tensors whose stored data does not match what their dims and type declare.
 * CheckTensorData walks the model and sends every graph's dense and sparse initializers, and every
 * node's tensor attributes, to CheckTensor. CheckTensor first bounds the dims, then refuses
 * external data. It then compares either the raw_data byte count or the number of typed values
 * with the declared element count. The first mismatch throws a model_refusal and ends the walk.
 */
#include "reading/tensor_data_check.h"

#include <cstdint>
#include <limits>
#include <string>

#include "reading/model_refusal.h"
#include "reading/model_walk.h"

namespace {

// Caps both each single dim and the product of the nonzero dims; the 2147483647 in the messages is
// this value.
constexpr std::int64_t kMaxElements = std::numeric_limits<std::int32_t>::max();

// Bytes per element in raw_data; 0 for types that raw_data cannot hold.
std::int64_t RawElementSize(std::int32_t type) {
  switch (type) {
    case onnx::TensorProto::UINT8:
    case onnx::TensorProto::INT8:
    case onnx::TensorProto::BOOL: return 1;
    case onnx::TensorProto::UINT16:
    case onnx::TensorProto::INT16:
    case onnx::TensorProto::FLOAT16:
    case onnx::TensorProto::BFLOAT16: return 2;
    case onnx::TensorProto::FLOAT:
    case onnx::TensorProto::INT32:
    case onnx::TensorProto::UINT32: return 4;
    case onnx::TensorProto::INT64:
    case onnx::TensorProto::UINT64:
    case onnx::TensorProto::DOUBLE:
    case onnx::TensorProto::COMPLEX64: return 8;
    case onnx::TensorProto::COMPLEX128: return 16;
    // STRING and any type number not listed here fall to 0, which CheckTensor refuses when
    // raw_data is set.
    default: return 0;
  }
}

// Typed-field values per element: a complex number takes two.
std::int64_t ValuesPerElement(std::int32_t type) {
  return type == onnx::TensorProto::COMPLEX64 || type == onnx::TensorProto::COMPLEX128 ? 2 : 1;
}

std::string Named(const onnx::TensorProto& tensor) { return "Tensor '" + tensor.name() + "'"; }

// Elements the dims declare. Dims must lie in 0 .. 2^31 - 1 and the
// nonzero ones multiply to at most that, so no later product of them
// overflows.
std::int64_t DeclaredElements(const onnx::TensorProto& tensor) {
  std::int64_t nonzero_product = 1;
  bool has_zero = false;
  for (const std::int64_t dim : tensor.dims()) {
    if (dim < 0 || dim > kMaxElements) {
      throw model_refusal(Named(tensor) + " has dimension " + std::to_string(dim) +
                          "; dimensions run from 0 to 2147483647.");
    }
    if (dim == 0) {
      has_zero = true;
    } else if ((nonzero_product *= dim) > kMaxElements) {
      throw model_refusal(Named(tensor) + " declares more than 2147483647 elements.");
    }
  }
  // A zero dim makes the count 0, yet nonzero dims after it are still bounded: {0, 70000, 70000}
  // is refused.
  return has_zero ? 0 : nonzero_product;
}

void CheckTensor(const onnx::TensorProto& tensor) {
  // Runs before the location test, so an external tensor has its dims bounded before it is refused
  // for its location.
  const std::int64_t elements = DeclaredElements(tensor);
  if (tensor.data_location() == onnx::TensorProto::EXTERNAL) {
    throw model_refusal(
        Named(tensor) +
        " keeps its data in an external file, which a model in memory cannot reach.");
  }
  const std::int32_t type = tensor.data_type();
  if (tensor.has_raw_data()) {
    const std::int64_t element_size = RawElementSize(type);
    if (element_size == 0) {
      throw model_refusal(Named(tensor) + " holds raw data of data type " + std::to_string(type) +
                          ", which raw data cannot hold.");
    }
    const auto bytes = static_cast<std::int64_t>(tensor.raw_data().size());
    // elements is at most 2^31 - 1 and element_size at most 16, so the product cannot overflow.
    // FLOAT dims {2, 3} need exactly 24 bytes.
    if (bytes != elements * element_size) {
      throw model_refusal(Named(tensor) + " holds " + std::to_string(bytes) +
                          " bytes of raw data; its dims and type need " +
                          std::to_string(elements * element_size) + ".");
    }
    return;
  }
  // All typed fields are summed, so values spread across several fields count together; the
  // std::int64_t start makes every addition 64-bit.
  const std::int64_t values = std::int64_t{tensor.float_data_size()} + tensor.int32_data_size() +
                              tensor.string_data_size() + tensor.int64_data_size() +
                              tensor.double_data_size() + tensor.uint64_data_size();
  // A COMPLEX64 tensor of dims {4} needs 8 values; a STRING tensor needs one string per element.
  if (values != elements * ValuesPerElement(type)) {
    throw model_refusal(Named(tensor) + " holds " + std::to_string(values) +
                        " values; its dims need " +
                        std::to_string(elements * ValuesPerElement(type)) + ".");
  }
}

void CheckSparseTensor(const onnx::SparseTensorProto& tensor) {
  // Values and indices are checked as separate dense tensors; their agreement with each other and
  // with the sparse dims is not tested here.
  CheckTensor(tensor.values());
  CheckTensor(tensor.indices());
}

void CheckAttributeTensors(const onnx::NodeProto& node) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.has_t()) CheckTensor(attribute.t());
    for (const onnx::TensorProto& tensor : attribute.tensors()) CheckTensor(tensor);
    if (attribute.has_sparse_tensor()) CheckSparseTensor(attribute.sparse_tensor());
    for (const onnx::SparseTensorProto& tensor : attribute.sparse_tensors())
      CheckSparseTensor(tensor);
  }
}

void CheckInitializers(const onnx::GraphProto& graph) {
  for (const onnx::TensorProto& tensor : graph.initializer()) CheckTensor(tensor);
  for (const onnx::SparseTensorProto& tensor : graph.sparse_initializer())
    CheckSparseTensor(tensor);
}

}  // namespace

void CheckTensorData(const onnx::ModelProto& model) {
  WalkModel(model, CheckInitializers, CheckAttributeTensors);
}
