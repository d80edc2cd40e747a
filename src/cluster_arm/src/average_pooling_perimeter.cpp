// Average pooling that must not count padding: the vector cores divide every
// window by its full area, and the windows that reach into the padding are
// scaled back here to the number of input pixels they cover.
#include <algorithm>
#include <cstddef>

#include "kova/pooling_dispatcher.h"

namespace kova {

namespace {

// Window lines (or columns) of output row i that lie inside the input:
// the kernel less what reaches into the padding before the first and after
// the last line. Windows are `stride` apart; the last of `count` windows
// ends at the end of the padding after the input. In 64 bits: the model
// check holds every count to the input's buffer, so none of this wraps.
std::int64_t CoveredLines(std::uint32_t i, std::uint32_t count, std::uint32_t kernel,
                          std::uint32_t stride, std::uint32_t before, std::uint32_t after) {
  const std::int64_t into_before = std::int64_t{before} - std::int64_t{i} * stride;
  const std::int64_t into_after = std::int64_t{after} - std::int64_t{count - 1 - i} * stride;
  return std::int64_t{kernel} - std::max<std::int64_t>(0, into_before) -
         std::max<std::int64_t>(0, into_after);
}

}  // namespace

void PoolingDispatcher::RestorePerimeter() const {
  const ddr::ConvolutionHeader& header = convolution_header;
  const auto& padding = header.padding;
  const std::uint32_t top = padding.top_area.padding, bottom = padding.bottom_area.padding;
  const std::uint32_t left = padding.left_area.padding, right = padding.right_area.padding;
  if (top == 0 && bottom == 0 && left == 0 && right == 0) return;
  const float area =
      static_cast<float>(std::int64_t{header.kernel_width} * std::int64_t{header.kernel_height});
  for (std::uint32_t r = 0; r < header.height; ++r) {
    const std::int64_t rows =
        CoveredLines(r, header.height, header.kernel_height, header.stride_height, top, bottom);
    float* line = header.data + std::size_t{r} * header.substrate_width * header.aligned_channels;
    for (std::uint32_t x = 0; x < header.side_width; ++x) {
      const std::int64_t columns =
          CoveredLines(x, header.side_width, header.kernel_width, header.stride_width, left, right);
      // A window wholly in the padding covers nothing to average.
      if (rows <= 0 || columns <= 0) continue;
      if (rows == header.kernel_height && columns == header.kernel_width) continue;
      const float factor = area / static_cast<float>(rows * columns);
      float* pixel = line + std::size_t{x} * header.aligned_channels;
      for (std::uint32_t c = 0; c < header.aligned_channels; ++c) pixel[c] *= factor;
    }
  }
}

}  // namespace kova
