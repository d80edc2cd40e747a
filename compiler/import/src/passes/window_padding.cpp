// Paddings a window record can hold exactly, and the texts for those it
// cannot.

#include "passes/window_padding.h"

#include <optional>
#include <utility>

#include "attributes/operator_params.h"
#include "kernel_axis.h"

namespace {

struct axis_window {
  std::int32_t input, begin, kernel, stride, output;
  std::int64_t end;  // the node's own padding after the input
};

bool AxisIsExact(const axis_window& axis, bool is_padded, bool counts_padding) {
  if (axis.input <= 0 || axis.output <= 0 || axis.kernel <= 0 || axis.stride <= 0) return true;
  // A first window wholly in the padding reads nothing of the input.
  if (axis.begin < 0 || axis.begin >= axis.kernel) return false;
  const std::optional<kernel_axis> laid_out = KernelAxis(
      static_cast<std::uint32_t>(axis.input), static_cast<std::uint32_t>(axis.begin), is_padded,
      static_cast<std::uint32_t>(axis.kernel), static_cast<std::uint32_t>(axis.stride));
  if (!laid_out || laid_out->output != static_cast<std::uint32_t>(axis.output)) return false;
  // ceil_mode may add a last window past the padding; an average that
  // counts padding would divide it by more than the model does.
  const std::int64_t last_end =
      std::int64_t{axis.stride} * (axis.output - 1) - axis.begin + axis.kernel;
  return !counts_padding || last_end <= std::int64_t{axis.input} + axis.end;
}

// The node's own pads after the input, rows then columns.
std::pair<std::int64_t, std::int64_t> ExplicitEndPads(const onnx::NodeProto& node) {
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() != "pads") continue;
    const auto& v = attribute.ints();
    if (v.size() == 4) return {v[2], v[3]};
    if (v.size() == 6) return {v[4], v[5]};
  }
  return {0, 0};
}

// Without ceil_mode the node's windows end within its padding; auto_pad's
// always do. The zeros of a Pad folded in are not counted as the node's
// padding here, which errs towards refusing.
bool MayPassPadding(const onnx::NodeProto& node) {
  bool auto_pad = false;
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == "auto_pad" && attribute.has_s() && attribute.s() != "NOTSET")
      auto_pad = true;
  }
  return IntAttribute(node, "ceil_mode", 0) != 0 && !auto_pad;
}

}  // namespace

bool WindowsAreExact(const onnx_node& record, const onnx::NodeProto& node) {
  if (record.pad_end < 0) return false;
  const bool counts_padding =
      record.type == AVERAGEPOOL && record.count_include_pad != 0 && MayPassPadding(node);
  const auto [end_rows, end_columns] = ExplicitEndPads(node);
  const axis_window rows{record.input_height,  record.pad_top,       record.kernel_height,
                         record.stride_height, record.output_height, end_rows};
  const axis_window columns{record.input_width,  record.pad_left,     record.kernel_width,
                            record.stride_width, record.output_width, end_columns};
  return AxisIsExact(rows, record.pad_top != 0 || record.pad_end != 0, counts_padding) &&
         AxisIsExact(columns, record.pad_left != 0 || record.pad_end != 0, counts_padding);
}

const char* UnsupportedPadText(std::int32_t type) {
  switch (type) {
    case MAXPOOL: return "ERROR: Unsupported pad in maxpool layer. ";
    case AVERAGEPOOL: return "ERROR: Unsupported pad in averagepool layer. ";
    default: return "ERROR: Unsupported pad in conv layer. ";
  }
}

bool HasPadding(const onnx_node& record) {
  return record.pad_top != 0 || record.pad_left != 0 || record.pad_end != 0;
}
