/*
 * Converts MaxPool and AveragePool nodes into kernel headers. The window must be one that
 * IsAcceptedWindow allows, and FillKernelHeader then fills the kernel, stride and padding. A
 * padded AveragePool that leaves the padding out of its count is also refused for kernels of 5 or
 * more at a stride above 1.
 */
#include <string>

#include "qb5590/loader.h"

namespace kova {
namespace {

// Square windows only: k of 2 or 3 at stride 1 or 2, any k of 2 or more at stride k, and for max
// pooling odd k of 3 or more at stride 1. So 5x5 at stride 1 passes for max but not for average,
// and 4x4 at stride 2 fails for both.
bool IsAcceptedWindow(bool is_max, std::int32_t kernel_width, std::int32_t kernel_height,
                      std::int32_t stride_width, std::int32_t stride_height) {
  const std::int32_t k = kernel_width;
  if (k != kernel_height) return false;
  const bool unit_stride = stride_width == 1 && stride_height == 1;
  if ((k == 2 || k == 3) && (unit_stride || (stride_width == 2 && stride_height == 2))) return true;
  if (k >= 2 && stride_width == k && stride_height == k) return true;
  return is_max && k >= 3 && k % 2 == 1 && unit_stride;
}

}  // namespace

void KOVA_QB5590_Loader::ConvertPooling(const onnx_node& node, ddr::FuncHeader* base,
                                        std::uint8_t*&) {
  auto* header = static_cast<ddr::KernelFuncHeader*>(base);
  CheckInputCount(node, 1);
  const bool is_max = node.type == MAXPOOL;
  FillBase(header, is_max ? ddr::max_pooling : ddr::average_pooling, Operand(node, 0));
  constexpr const char* kInvalidWindow = "Invalid kernel or stride size value";
  if (!IsAcceptedWindow(is_max, node.kernel_width, node.kernel_height, node.stride_width,
                        node.stride_height)) {
    Fail(kInvalidWindow,
         "the QB5590 pools square windows of 2 or 3 at stride 1 or 2, of k at stride k" +
             std::string(is_max ? ", and odd k of 3 or more at stride 1" : "") + ", not " +
             std::to_string(node.kernel_width) + "x" + std::to_string(node.kernel_height) +
             " at stride " + std::to_string(node.stride_width) + "x" +
             std::to_string(node.stride_height));
  }
  if (!is_max) {
    // Stored as 0 or 1, and only in the average pooling header.
    static_cast<ddr::AveragePoolingHeader*>(header)->count_include_pad =
        node.count_include_pad != 0 ? 1 : 0;
  }
  // Must run before the padding is read below, because it fills header->padding.
  FillKernelHeader(node, header, kInvalidWindow, kInvalidWindow);
  // Without counting the padding the cluster corrects the border windows'
  // averages assuming windows one row apart; wider steps over large kernels
  // would rescale inner rows.
  const ddr::KernelFuncHeader::Padding& padding = header->padding;
  const bool padded = padding.top_area.padding != 0 || padding.bottom_area.padding != 0 ||
                      padding.left_area.padding != 0 || padding.right_area.padding != 0;
  // Only kernel_width is tested, which is enough since the window has already been checked to be
  // square.
  FailIf(!is_max && node.count_include_pad == 0 && padded && node.kernel_width >= 5 &&
             (node.stride_width > 1 || node.stride_height > 1),
         kInvalidWindow,
         "an AveragePool that leaves the padding out of its count (count_include_pad 0) and "
         "is padded takes a kernel under 5 or stride 1, and this one is " +
             std::to_string(node.kernel_width) + "x" + std::to_string(node.kernel_height) +
             " at stride " + std::to_string(node.stride_width) + "x" +
             std::to_string(node.stride_height) + ": count the padding, or leave it out");
  ReplicateToUnits(header->number);
}

}  // namespace kova
