// Slice bounds given as inputs (opset 10 on), read like the attribute form.

#include "onnx_class.h"
#include "slice_bounds.h"
#include "tensor_values.h"

namespace {

constexpr std::size_t kMaxSliceAxes = 5;  // what the attribute form carries

}  // namespace

std::int32_t onnx_class::ReadSliceInputs(std::int32_t row) {
  const onnx::NodeProto& node = GraphNodeOf(validated_to_work[row]);
  if (node.input_size() < 3) return READER_OK;  // bounds given as attributes
  onnx_node& record = validated_nodes[row];
  const auto refuse = [this](const char* text) {
    AppendMessage(text);
    return READER_MODEL_ERROR;
  };
  std::optional<std::vector<std::int64_t>> lists[4];  // starts, ends, axes, steps
  // Inputs 1 to 4 hold starts, ends, axes and steps; an empty name marks an omitted optional
  // input, and its list stays empty.
  for (int i = 1; i <= 4 && i < node.input_size(); ++i) {
    if (node.input(i).empty()) continue;
    const onnx::TensorProto* tensor = FindConstantTensor(node.input(i));
    // Only an initializer or a Constant output can be read; a list TensorIntegers cannot produce
    // also leads to the refusal.
    if (tensor != nullptr) lists[i - 1] = TensorIntegers(*tensor);
    // Bounds computed by the graph cannot be compiled.
    if (!lists[i - 1]) return refuse("ERROR: Unsupported model layer Slice.");
  }
  // Starts and ends are required; a missing axes list means 0, 1, 2 and so on, and missing steps
  // mean 1.
  if (!lists[0] || !lists[1]) return refuse("ERROR: Unsupported model layer Slice.");
  const std::size_t n = lists[0]->size();
  if (n > kMaxSliceAxes) return refuse("ERROR: Unsupported model layer Slice.");
  // Every list given must have as many entries as starts.
  for (const auto& list : lists) {
    if (list && list->size() != n) {
      AppendMessage("ERROR: Mismatch in tensor dimentions.");
      return READER_MODEL_ERROR;
    }
  }
  const auto input_dims = all_tensor_dims.find(node.input(0));
  // An input of unknown shape has rank 0, so negative axes stay negative and match neither 2 nor
  // 3.
  const auto rank = static_cast<std::int64_t>(input_dims != all_tensor_dims.end() ? input_dims->second.size() : 0);
  record.slice_starts_number = static_cast<std::int32_t>(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::int64_t axis = lists[2] ? (*lists[2])[j] : static_cast<std::int64_t>(j);
    if (axis < 0) axis += rank;
    const std::int32_t start = ClampToInt32((*lists[0])[j]);
    const std::int32_t end = ClampToInt32((*lists[1])[j]);
    const std::int32_t step = lists[3] ? ClampToInt32((*lists[3])[j]) : 1;
    if (axis == 2) {
      record.slice_on_height = 1;
      record.slice_step_h = step;
      record.slice_start_h = start;
      // An end past the axis is cut to input_height, so an end larger than the height becomes the
      // height.
      record.slice_end_h = std::min(end, record.input_height);
      record.slice_out_height = record.output_height;
    } else if (axis == 3) {
      record.slice_on_width = 1;
      record.slice_step_w = step;
      record.slice_start_w = start;
      record.slice_end_w = std::min(end, record.input_width);
      record.slice_out_width = record.output_width;
    }
  }
  // Runs after all axes are set, so negative starts and ends are resolved against the sizes just
  // recorded.
  NormaliseSliceBounds(record);
  return READER_OK;
}
