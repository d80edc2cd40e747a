// Output size, padding and producer margins of the kernel functions
// (convolution, average and max pooling).

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

#include "kernel_axis.h"
#include "qb5590/format_rules.h"
#include "qb5590/loader.h"

namespace kova {

// Derives a kernel function's output size and padding on each axis from its producer, which is
// unit 0's copy of header->input. It then fills the kernel, stride, relu and padding-value fields
// and asks the producer for margins that match the padding. width_reason and height_reason name
// the axis a refusal concerns.
void KOVA_QB5590_Loader::FillKernelHeader(const onnx_node& node, ddr::KernelFuncHeader* header,
                                          const char* width_reason, const char* height_reason) {
  ddr::FuncHeader* producer = Function(0, header->input);
  const auto kernel_width = static_cast<std::uint32_t>(node.kernel_width);
  const auto kernel_height = static_cast<std::uint32_t>(node.kernel_height);
  const auto stride_width = static_cast<std::uint32_t>(node.stride_width);
  const auto stride_height = static_cast<std::uint32_t>(node.stride_height);

  // A negative padding describes no window the cluster can read.
  const std::string negative_padding =
      "padding is 0 or more, and this one has top " + std::to_string(node.pad_top) + ", left " +
      std::to_string(node.pad_left) + ", end " + std::to_string(node.pad_end);
  // The one pad_end serves as end padding on both axes below, yet a negative pad_end is refused
  // under the height reason.
  FailIf(node.pad_top < 0 || node.pad_end < 0, height_reason, negative_padding);
  FailIf(node.pad_left < 0, width_reason, negative_padding);
  // Why no window lies on the axis: its input, kernel, stride and padding.
  const auto no_window = [](const char* axis, std::uint32_t input, std::uint32_t kernel,
                            std::uint32_t stride, std::int32_t padding) {
    return "at least one window lies on the " + std::string(axis) + ", and none does: input " +
           std::to_string(input) + ", kernel " + std::to_string(kernel) + ", stride " +
           std::to_string(stride) + ", padding " + std::to_string(padding);
  };
  // The third argument tells KernelAxis whether this axis is padded at all. The casts to unsigned
  // rely on the negative paddings having been refused above.
  const std::optional<kernel_axis> rows =
      KernelAxis(producer->side_height, static_cast<std::uint32_t>(node.pad_top),
                 node.pad_top != 0 || node.pad_end != 0, kernel_height, stride_height);
  FailIf(!rows, height_reason,
         no_window("rows", producer->side_height, kernel_height, stride_height, node.pad_top));
  const std::optional<kernel_axis> columns =
      KernelAxis(producer->side_width, static_cast<std::uint32_t>(node.pad_left),
                 node.pad_left != 0 || node.pad_end != 0, kernel_width, stride_width);
  FailIf(!columns, width_reason,
         no_window("columns", producer->side_width, kernel_width, stride_width, node.pad_left));

  // rows and columns are dereferenced from here on, so the refusals above must end the conversion
  // whenever either is empty.
  header->side_height = rows->output;
  header->padding.top_area.padding = rows->begin_padding;
  header->padding.bottom_area.padding = rows->end_padding;
  header->side_width = columns->output;
  header->padding.left_area.padding = columns->begin_padding;
  header->padding.right_area.padding = columns->end_padding;
  // SplitWidth must run after side_width is set, because each core's columns come from it. The
  // height is unit 0's share of the rows.
  qb5590::SplitWidth(header);
  header->height = UnitRows(header->side_height, 0, units->multi_unit);
  header->kernel_width = kernel_width;
  header->kernel_height = kernel_height;
  header->stride_width = stride_width;
  header->stride_height = stride_height;
  header->substrate_width = header->side_width;
  header->substrate_height = header->height;
  const bool has_prelus = header->type == ddr::convolution;
  header->relu_multiplier = ReluMultiplier(node, has_prelus);
  // Max pooling pads with -FLT_MAX so a padded cell never wins the maximum, while the other kinds
  // pad with 0.
  header->padding.value = header->type == ddr::max_pooling ? -FLT_MAX : 0.0f;
  CheckOutputSize(node, header);

  // The argument order is right, bottom, left, top. The producer gets side margins equal to the
  // column padding and a top margin equal to the begin row padding, with no bottom margin.
  GiveProducerMargins(header->input, columns->end_padding, 0, columns->begin_padding,
                      rows->begin_padding);
  // These maxima are kept across every kernel function the loader converts.
  largest_kernel_height = std::max(largest_kernel_height, kernel_height);
  largest_stride_height = std::max(largest_stride_height, stride_height);
}

}  // namespace kova
