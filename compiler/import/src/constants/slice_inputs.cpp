// Slice bounds given as inputs (opset 10 on), read like the attribute form,
// and the axes of both forms checked against what a record can cut.

#include "attributes/slice_bounds.h"
#include "constants/record_constants.h"
#include "constants/tensor_values.h"
#include "reader_messages.h"

namespace {

constexpr std::size_t kMaxSliceAxes = 5;  // what the attribute form carries
constexpr const char* kBoundNames[] = {"starts", "ends", "axes", "steps"};
constexpr char kUnsupportedSlice[] = "ERROR: Unsupported model layer Slice.";

// Starts, ends and axes of the attribute form (opsets before 10).
void ReadSliceAttributes(const onnx::NodeProto& node,
                         std::optional<std::vector<std::int64_t>> (&lists)[4]) {
  const char* const names[] = {"starts", "ends", "axes"};
  for (const auto& attribute : node.attribute()) {
    for (int slot = 0; slot < 3; ++slot) {
      if (attribute.name() == names[slot])
        lists[slot] = {attribute.ints().begin(), attribute.ints().end()};
    }
  }
}

// A cut on an axis other than height or width is only allowed when it keeps
// the whole axis: the record has no field for it and would silently drop it.
bool KeepsWholeAxis(std::int64_t start, std::int64_t end, std::int64_t step, std::int64_t axis,
                    const std::vector<std::int32_t>* dims) {
  if (dims == nullptr || axis < 0 || axis >= static_cast<std::int64_t>(dims->size())) return false;
  const std::int64_t size = (*dims)[static_cast<std::size_t>(axis)];
  return step == 1 && (start == 0 || start <= -size) && end >= size;
}

}  // namespace

std::int32_t ReadSliceInputs(const record_constants& r, const tensor_dims_map& all_dims) {
  const onnx::NodeProto& node = r.node;
  onnx_node& record = r.record;
  const auto refuse = [&r](const std::string& rule) {
    r.message.Append(kUnsupportedSlice);
    r.message.ExplainRefusal(rule);
    return READER_MODEL_ERROR;
  };
  std::optional<std::vector<std::int64_t>> lists[4];  // starts, ends, axes, steps
  const bool attribute_form = node.input_size() < 3;
  if (attribute_form) ReadSliceAttributes(node, lists);
  for (int i = 1; !attribute_form && i <= 4 && i < node.input_size(); ++i) {
    if (node.input(i).empty()) continue;
    const onnx::TensorProto* tensor = r.graph.FindConstantTensor(node.input(i));
    if (tensor != nullptr) lists[i - 1] = TensorIntegers(*tensor);
    // Bounds computed by the graph cannot be compiled.
    if (!lists[i - 1]) {
      return refuse(std::string("a Slice takes its ") + kBoundNames[i - 1] +
                    " as integer constants, and '" + node.input(i) +
                    "' is computed by the graph: give the bounds as constants, or export with "
                    "constant folding");
    }
  }
  if (!lists[0] || !lists[1]) {
    // The attribute form's defaults cut nothing.
    return attribute_form ? READER_OK
                          : refuse(
                                "a Slice takes its starts and ends as integer constants, "
                                "and this one leaves them out");
  }
  const std::size_t n = lists[0]->size();
  if (n > kMaxSliceAxes) {
    return refuse("a Slice cuts at most " + std::to_string(kMaxSliceAxes) + " axes, and this one " +
                  std::to_string(n));
  }
  for (int i = 0; i < 4; ++i) {
    if (lists[i] && lists[i]->size() != n) {
      r.message.Append(kTensorMismatch);
      r.message.ExplainRefusal("a Slice gives as many " + std::string(kBoundNames[i]) +
                               " as starts (" + std::to_string(n) + "), and this one " +
                               std::to_string(lists[i]->size()));
      return READER_MODEL_ERROR;
    }
  }
  const auto input_dims = all_dims.find(node.input(0));
  const std::vector<std::int32_t>* dims =
      input_dims != all_dims.end() ? &input_dims->second : nullptr;
  const auto rank = static_cast<std::int64_t>(dims != nullptr ? dims->size() : 0);
  if (!attribute_form) record.slice_starts_number = static_cast<std::int32_t>(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::int64_t axis = lists[2] ? (*lists[2])[j] : static_cast<std::int64_t>(j);
    if (axis < 0) axis += rank;
    const std::int64_t step = lists[3] ? (*lists[3])[j] : 1;
    const slice_axis cut = SlicePlaneAxis(axis, rank);
    if (cut == slice_axis::other &&
        !KeepsWholeAxis((*lists[0])[j], (*lists[1])[j], step, axis, dims)) {
      return refuse(
          "a Slice cuts height and width only, and keeps every other axis whole; "
          "this one cuts axis " +
          std::to_string(axis) + " from " + std::to_string((*lists[0])[j]) + " to " +
          std::to_string((*lists[1])[j]) + " at step " + std::to_string(step));
    }
    // The attribute form has filled the record already.
    if (attribute_form) continue;
    const std::int32_t start = ClampToInt32((*lists[0])[j]);
    const std::int32_t end = ClampToInt32((*lists[1])[j]);
    if (cut == slice_axis::height) {
      record.slice_on_height = 1;
      record.slice_step_h = ClampToInt32(step);
      record.slice_start_h = start;
      record.slice_end_h = std::min(end, record.input_height);
      record.slice_out_height = record.output_height;
    } else if (cut == slice_axis::width) {
      record.slice_on_width = 1;
      record.slice_step_w = ClampToInt32(step);
      record.slice_start_w = start;
      record.slice_end_w = std::min(end, record.input_width);
      record.slice_out_width = record.output_width;
    }
  }
  if (!attribute_form) NormaliseSliceBounds(record);
  return READER_OK;
}
