// Output size, padding and producer margins of the kernel functions
// (convolution, average and max pooling).

#include <algorithm>
#include <cfloat>
#include <optional>

#include "kernel_axis.h"
#include "qb5590/format_rules.h"
#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::FillKernelHeader(const onnx_node& node, ddr::KernelFuncHeader* header,
                                          const char* width_reason, const char* height_reason) {
  ddr::FuncHeader* producer = Function(0, header->input);
  const auto kernel_width = static_cast<std::uint32_t>(node.kernel_width);
  const auto kernel_height = static_cast<std::uint32_t>(node.kernel_height);
  const auto stride_width = static_cast<std::uint32_t>(node.stride_width);
  const auto stride_height = static_cast<std::uint32_t>(node.stride_height);

  // A negative padding describes no window the cluster can read.
  FailIf(node.pad_top < 0 || node.pad_end < 0, height_reason);
  FailIf(node.pad_left < 0, width_reason);
  const std::optional<kernel_axis> rows =
      KernelAxis(producer->side_height, static_cast<std::uint32_t>(node.pad_top),
                 node.pad_top != 0 || node.pad_end != 0, kernel_height, stride_height);
  FailIf(!rows, height_reason);
  const std::optional<kernel_axis> columns =
      KernelAxis(producer->side_width, static_cast<std::uint32_t>(node.pad_left),
                 node.pad_left != 0 || node.pad_end != 0, kernel_width, stride_width);
  FailIf(!columns, width_reason);

  header->side_height = rows->output;
  header->padding.top_area.padding = rows->begin_padding;
  header->padding.bottom_area.padding = rows->end_padding;
  header->side_width = columns->output;
  header->padding.left_area.padding = columns->begin_padding;
  header->padding.right_area.padding = columns->end_padding;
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
  header->padding.value = header->type == ddr::max_pooling ? -FLT_MAX : 0.0f;
  CheckOutputSize(node, header);

  GiveProducerMargins(header->input, columns->end_padding, 0, columns->begin_padding,
                      rows->begin_padding);
  largest_kernel_height = std::max(largest_kernel_height, kernel_height);
  largest_stride_height = std::max(largest_stride_height, stride_height);
}

}  // namespace kova
