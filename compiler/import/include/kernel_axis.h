#pragma once

// How a convolution or pooling record lays its windows out along one axis.
// The record holds the padding before the first row (`pad_top`) and column
// (`pad_left`) and only whether there is padding after the last ones
// (`pad_end`, shared by both axes), so the number of windows follows from a
// rule rather than from an end amount: an axis with padding has a window for
// every kernel centre ((k - 1) / 2 into the window) that lies inside the
// input, an axis without padding only the windows that fit. The reader keeps
// a window layer only when this layout is the one its source describes, and
// the back ends build their windows from it.

#include <algorithm>
#include <cstdint>
#include <optional>

// The readers keep kernels, strides and pads within this: far beyond any
// real kernel, stride or pad, and small enough that the window arithmetic
// of the readers and back ends over them cannot overflow.
inline constexpr std::int64_t kMaxWindowValue = 65536;

struct kernel_axis {
  std::uint32_t output;         // windows along the axis
  std::uint32_t begin_padding;  // before the input: the first window starts here
  std::uint32_t end_padding;    // after the input, as far as the last window reaches
};

// Empty when no window lies on the input.
inline std::optional<kernel_axis> KernelAxis(std::uint32_t input, std::uint32_t begin_padding,
                                             bool is_padded, std::uint32_t kernel,
                                             std::uint32_t stride) {
  if (kernel == 0 || stride == 0) return std::nullopt;
  if (!is_padded) {
    if (input < kernel) return std::nullopt;
    return kernel_axis{(input - kernel) / stride + 1, 0, 0};
  }
  const std::int64_t centred = std::int64_t{input} + begin_padding - (kernel - 1) / 2;
  if (centred <= 0) return std::nullopt;
  const std::int64_t output = (centred + stride - 1) / stride;
  if (output > UINT32_MAX) return std::nullopt;
  // A last window that ends inside the input needs no padding after it.
  const std::int64_t end = std::int64_t{stride} * (output - 1) + kernel - begin_padding - input;
  return kernel_axis{static_cast<std::uint32_t>(output), begin_padding,
                     static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0))};
}
