// Resize roi, scales and sizes, and the output plane they give.

#include <cmath>
#include <cstring>
#include <limits>

#include "constants/record_constants.h"
#include "constants/tensor_data.h"
#include "constants/tensor_values.h"

namespace {

// Operands of any other declared type are treated as absent by tensor_of, and the check at the end
// then judges the record by what was read.
bool ResizeInputType(const onnx::TensorProto& tensor) {
  return TypeAbsentOrOneOf(tensor, {onnx::TensorProto::FLOAT, onnx::TensorProto::INT32,
                                    onnx::TensorProto::INT64, onnx::TensorProto::FLOAT16});
}

// Truncates toward zero, so 15 rows at scale 1.5 give 22. A NaN or a product beyond int32 range
// fails the comparison and gives 0.
std::int32_t ScaledSize(std::int32_t size, float scale) {
  const float product = static_cast<float>(size) * scale;
  if (!(std::fabs(product) < 2147483647.0f)) return 0;
  return static_cast<std::int32_t>(product);
}

}  // namespace

std::int32_t ReadResizeInputs(const record_constants& r) {
  const onnx::NodeProto& node = r.node;
  onnx_node& record = r.record;
  const auto tensor_of = [&](int i) -> const onnx::TensorProto* {
    if (i < 0 || i >= node.input_size()) return nullptr;
    const onnx::TensorProto* tensor = r.graph.FindConstantTensor(node.input(i));
    return tensor != nullptr && ResizeInputType(*tensor) ? tensor : nullptr;
  };
  // Opset 10 takes (X, scales); later opsets (X, roi, scales[, sizes]).
  const bool scales_second = node.input_size() == 2;
  // Operand -1 makes tensor_of return null, so opset 10 reads no roi and its roi count is cleared
  // instead.
  const int roi_operand = scales_second ? -1 : 1, scales_operand = scales_second ? 1 : 2;
  if (scales_second) record.resize_roi_number = 0;
  std::int32_t result = READER_OK;
  if (const onnx::TensorProto* roi = tensor_of(roi_operand))
    result = r.ReadFloats(*roi, record.resize_roi, record.resize_roi_number);
  if (result != READER_OK) return result;
  if (const onnx::TensorProto* scales = tensor_of(scales_operand)) {
    result = r.ReadFloats(*scales, record.resize_scales, record.resize_scales_number);
    if (result != READER_OK) return result;
    // Scales follow the input's axis order: the last is width and the one before it is height.
    // Scales {1, 1, 2, 2} on a 16 by 16 input give 32 by 32.
    const std::int32_t k = record.resize_scales_number;
    if (k >= 1) record.resize_width = ScaledSize(record.input_width, record.resize_scales[k - 1]);
    if (k >= 2) record.resize_height = ScaledSize(record.input_height, record.resize_scales[k - 2]);
  }
  if (const onnx::TensorProto* sizes = tensor_of(3)) {
    result = ReadIntTensor(*sizes, r.message, record.resize_sizes, record.resize_sizes_number);
    if (result != READER_OK) return result;
    const std::int32_t k = record.resize_sizes_number;
    // ReadIntTensor keeps the stored width, so each element is read as 8 bytes when the tensor is
    // INT64 or holds int64_data, and as 4 bytes otherwise.
    const bool wide =
        sizes->data_type() == onnx::TensorProto::INT64 || sizes->int64_data_size() > 0;
    const auto size_at = [&](std::int32_t i) {
      const auto* bytes = static_cast<const char*>(record.resize_sizes);
      std::int64_t value = 0;
      if (wide) {
        std::memcpy(&value, bytes + 8 * i, 8);
      } else {
        std::int32_t narrow;
        std::memcpy(&narrow, bytes + 4 * i, 4);
        value = narrow;
      }
      return static_cast<std::int32_t>(value);
    };
    // Sizes override any plane taken from scales, so sizes {1, 3, 240, 320} give height 240 and
    // width 320. Fewer than two sizes leave the plane unchanged.
    if (k >= 2) record.resize_height = size_at(k - 2), record.resize_width = size_at(k - 1);
  }
  // Exactly one of the two counts must be nonzero. A scales or sizes tensor whose data is empty
  // reads as count 0, so it counts as not given.
  if ((record.resize_scales_number != 0) == (record.resize_sizes_number != 0)) {
    r.message.Append(
        "ERROR: In Resize one of scales and sizes MUST be specified and it is an error if both are specified.");
    r.message.ExplainRefusal(record.resize_scales_number != 0
                                 ? "this one gives both scales and sizes"
                                 : "this one gives neither as a constant");
    return READER_MODEL_ERROR;
  }
  return READER_OK;
}
