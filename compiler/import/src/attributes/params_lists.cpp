// Transpose, ReduceMean and Slice: list attributes of up to five values.

#include <algorithm>
#include <limits>

#include "attributes/operator_params.h"
#include "attributes/slice_bounds.h"
#include "constants/tensor_values.h"

namespace {

// A list attribute as "n v0 .. v4", unused places holding -1.
std::int32_t RenderShortList(gate_context& context, param_writer& text, std::string_view name) {
  // If the attribute appears more than once, the last occurrence wins. Without it the list is
  // empty and renders as "0 -1 -1 -1 -1 -1".
  std::vector<std::int64_t> values;
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == name) values.assign(attribute.ints().begin(), attribute.ints().end());
  }
  if (values.size() > kMaxListValues)
    return context.RefuseOperator(READER_MODEL_ERROR, TooManyValuesRule(name, values.size()));
  // For example, perm [0, 2, 3, 1] renders as "4 0 2 3 1 -1".
  text.Int(static_cast<std::int64_t>(values.size()));
  for (std::size_t i = 0; i < kMaxListValues; ++i) {
    text.Int(i < values.size() ? static_cast<std::int32_t>(values[i]) : -1);
  }
  return READER_OK;
}

}  // namespace

std::int32_t RenderTranspose(gate_context& context, param_writer& text) {
  return RenderShortList(context, text, "perm");
}

void ApplyTranspose(param_reader& read, record_context& context) {
  onnx_node& record = context.record;
  // Reads the count and then all five places, since the render function always writes five.
  const std::int32_t n = read.Int(0);
  std::int32_t perm[kMaxListValues];
  for (std::int32_t& p : perm) p = read.Int(-1);
  record.transpose_perm_number = n;
  std::copy(std::begin(perm), std::end(perm), record.transpose_perm);
  // Lists of two or fewer values are kept as written. For longer lists, the entries of the leading
  // n - 3 axes are dropped, and the remaining three are shifted down by n - 3 so that they number
  // the last three axes from 0.
  if (n > 2) {
    // Only the last three axes stay; a 4-D NCHW to NHWC perm becomes 1, 2, 0.
    record.transpose_perm_number = 3;
    for (std::int32_t k = 0; k < 3; ++k) record.transpose_perm[k] = perm[n - 3 + k] - (n - 3);
  }
}

std::int32_t RenderReduceMean(gate_context& context, param_writer& text) {
  return RenderShortList(context, text, "axes");
}

void ApplyReduceMean(param_reader& read, record_context& context) {
  // shape_number holds the count of axes, and each place of `shape` takes the next field, -1 past
  // that count or once the text ends.
  context.record.shape_number = read.Int(0);
  for (std::int32_t& axis : context.record.shape) axis = read.Int(-1);
}

std::int32_t RenderSlice(gate_context& context, param_writer& text) {
  // Defaults: each start is 0, each end is the int32 maximum, and the axes are 0 to 4 in order
  // when the node has no axes attribute.
  std::int32_t starts[kMaxListValues] = {0, 0, 0, 0, 0};
  std::int32_t ends[kMaxListValues];
  std::fill(std::begin(ends), std::end(ends), std::numeric_limits<std::int32_t>::max());
  std::int32_t axes[kMaxListValues] = {0, 1, 2, 3, 4};
  std::int64_t count = 0;
  for (const auto& attribute : context.node.attribute()) {
    // Attributes other than starts, ends and axes are ignored.
    std::int32_t* group = attribute.name() == "starts" ? starts
                          : attribute.name() == "ends" ? ends
                          : attribute.name() == "axes" ? axes
                                                       : nullptr;
    if (group == nullptr) continue;
    if (attribute.ints_size() > kMaxListValues) {
      return context.RefuseOperator(
          READER_MODEL_ERROR,
          TooManyValuesRule(attribute.name(), static_cast<std::size_t>(attribute.ints_size())));
    }
    for (int i = 0; i < attribute.ints_size(); ++i) group[i] = ClampToInt32(attribute.ints(i));
    // The count is the length of whichever of starts, ends or axes comes last among the node's
    // attributes.
    count = attribute.ints_size();
  }
  // The text is the count followed by fifteen values: the five starts, the five ends, then the
  // five axes.
  text.Int(count);
  for (const std::int32_t* group : {starts, ends, axes}) {
    for (std::int32_t i = 0; i < kMaxListValues; ++i) text.Int(group[i]);
  }
  return READER_OK;
}

void ApplySlice(param_reader& read, record_context& context) {
  onnx_node& record = context.record;
  const std::int32_t n = read.Int(0);
  std::int32_t starts[kMaxListValues], ends[kMaxListValues], axes[kMaxListValues];
  for (std::int32_t* group : {starts, ends, axes}) {
    for (std::int32_t i = 0; i < kMaxListValues; ++i) group[i] = read.Int(0);
  }
  record.slice_starts_number = n;
  // A negative axis counts back from the input's rank, so -1 with rank 4 becomes 3. Unknown input
  // dims give rank 0, which leaves a negative axis as it is.
  const auto rank = static_cast<std::int32_t>(context.dims_of(context.Input(0)).size());
  for (std::int32_t i = 0; i < n; ++i) {
    // Only axes that SlicePlaneAxis maps to height or width change the record, each with step 1. A
    // later entry for the same axis overwrites an earlier one.
    const slice_axis axis = SlicePlaneAxis(axes[i] < 0 ? axes[i] + rank : axes[i], rank);
    if (axis == slice_axis::height) {
      record.slice_on_height = 1;
      record.slice_step_h = 1;
      record.slice_start_h = starts[i];
      record.slice_end_h = ends[i];
    } else if (axis == slice_axis::width) {
      record.slice_on_width = 1;
      record.slice_step_w = 1;
      record.slice_start_w = starts[i];
      record.slice_end_w = ends[i];
    }
  }
}
