// Output size, padding and producer margins of the kernel functions
// (convolution, average and max pooling).

#include <algorithm>
#include <cfloat>
#include <optional>

#include "qb5590/format_rules.h"
#include "qb5590/loader.h"

namespace kova {
namespace {

struct AxisSize {
  std::uint32_t output;
  std::uint32_t begin_padding;
  std::uint32_t end_padding;
};

// Only whether an axis is padded, and at its beginning, comes from the node:
// the amounts are those that centre the kernel. Empty when the kernel does
// not fit the input.
std::optional<AxisSize> PadSize(std::uint32_t n, bool has_begin_padding, bool is_padded,
                                std::uint32_t k, std::uint32_t s) {
  const std::uint32_t half = (k - 1) / 2;
  if (!is_padded) {
    if (n < k) return std::nullopt;
    return AxisSize{(n - k) / s + 1, 0, 0};
  }
  const std::uint32_t begin = has_begin_padding ? half : 0;
  if (!has_begin_padding && n <= half) return std::nullopt;
  const std::uint32_t base = has_begin_padding ? n : n - half;
  const std::uint32_t output = (base + s - 1) / s;
  // A window that ends inside the input needs no padding after it.
  const std::int64_t end = std::int64_t{s} * (output - 1) + k - begin - n;
  return AxisSize{output, begin, static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0))};
}

}  // namespace

void KOVA_QB5590_Loader::FillKernelHeader(const onnx_node& node, ddr::KernelFuncHeader* header,
                                          const char* width_reason, const char* height_reason) {
  ddr::FuncHeader* producer = Function(0, header->input);
  const auto kernel_width = static_cast<std::uint32_t>(node.kernel_width);
  const auto kernel_height = static_cast<std::uint32_t>(node.kernel_height);
  const auto stride_width = static_cast<std::uint32_t>(node.stride_width);
  const auto stride_height = static_cast<std::uint32_t>(node.stride_height);

  const std::optional<AxisSize> rows =
      PadSize(producer->side_height, node.pad_top != 0, node.pad_top != 0 || node.pad_end != 0,
              kernel_height, stride_height);
  FailIf(!rows, height_reason);
  const std::optional<AxisSize> columns =
      PadSize(producer->side_width, node.pad_left != 0, node.pad_left != 0 || node.pad_end != 0,
              kernel_width, stride_width);
  FailIf(!columns, width_reason);

  header->side_height = rows->output;
  header->padding.top_area.padding = rows->begin_padding;
  header->padding.bottom_area.padding = rows->end_padding;
  header->side_width = columns->output;
  header->padding.left_area.padding = columns->begin_padding;
  header->padding.right_area.padding = columns->end_padding;
  qb5590::SplitWidth(header);
  header->height = qb5590::UnitHeight(header->side_height, multi_unit);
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
