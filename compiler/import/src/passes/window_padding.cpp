// Paddings a window record can hold exactly, and the texts for those it
// cannot.

#include "passes/window_padding.h"

#include <optional>
#include <string>
#include <utility>

#include "attributes/operator_params.h"
#include "kernel_axis.h"

namespace {

struct axis_window {
  std::int32_t input, begin, kernel, stride, output;
  std::int64_t end;  // the node's own padding after the input
};

// Why the record's windows along one axis are not the node's, in words;
// empty when they are.
std::string AxisRule(const axis_window& axis, bool is_padded, bool counts_padding,
                     const char* along) {
  if (axis.input <= 0 || axis.output <= 0 || axis.kernel <= 0 || axis.stride <= 0) return "";
  const std::string window = std::string(along) + ": input " + std::to_string(axis.input) +
                             ", kernel " + std::to_string(axis.kernel) + ", stride " +
                             std::to_string(axis.stride) + ", padding " +
                             std::to_string(axis.begin) + " before";
  // A first window wholly in the padding reads nothing of the input.
  if (axis.begin < 0 || axis.begin >= axis.kernel)
    return "the padding before the input must be less than the kernel (" + window + ")";
  const std::optional<kernel_axis> laid_out = KernelAxis(
      static_cast<std::uint32_t>(axis.input), static_cast<std::uint32_t>(axis.begin), is_padded,
      static_cast<std::uint32_t>(axis.kernel), static_cast<std::uint32_t>(axis.stride));
  if (!laid_out || laid_out->output != static_cast<std::uint32_t>(axis.output)) {
    return "the kit lays out " + std::to_string(laid_out ? laid_out->output : 0) +
           " windows along the " + window + (is_padded ? " and after" : ", none after") +
           ", and the model asks for " + std::to_string(axis.output) +
           ": pad both sides alike by (kernel - 1) / 2, or not at all, and leave ceil_mode "
           "out where it adds a window";
  }
  // ceil_mode may add a last window past the padding; an average that
  // counts padding would divide it by more than the model does.
  const std::int64_t last_end =
      std::int64_t{axis.stride} * (axis.output - 1) - axis.begin + axis.kernel;
  if (counts_padding && last_end > std::int64_t{axis.input} + axis.end) {
    return "an average that counts padding (count_include_pad 1) must not reach past it, and "
           "ceil_mode's last window ends " +
           std::to_string(last_end - axis.input - axis.end) + " past the padding along the " +
           window + ": set count_include_pad 0";
  }
  return "";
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

std::string WindowRule(const onnx_node& record, const onnx::NodeProto& node) {
  if (record.pad_end < 0) return "the padding after the input must not be negative";
  const bool counts_padding =
      record.type == AVERAGEPOOL && record.count_include_pad != 0 && MayPassPadding(node);
  const auto [end_rows, end_columns] = ExplicitEndPads(node);
  const axis_window rows{record.input_height,  record.pad_top,       record.kernel_height,
                         record.stride_height, record.output_height, end_rows};
  const axis_window columns{record.input_width,  record.pad_left,     record.kernel_width,
                            record.stride_width, record.output_width, end_columns};
  const std::string rows_rule =
      AxisRule(rows, record.pad_top != 0 || record.pad_end != 0, counts_padding, "rows");
  if (!rows_rule.empty()) return rows_rule;
  return AxisRule(columns, record.pad_left != 0 || record.pad_end != 0, counts_padding, "columns");
}

bool WindowsAreExact(const onnx_node& record, const onnx::NodeProto& node) {
  return WindowRule(record, node).empty();
}

bool HasExplicitPadding(const onnx::NodeProto& node) {
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() != "pads") continue;
    for (const std::int64_t pad : attribute.ints()) {
      if (pad != 0) return true;
    }
  }
  return false;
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
