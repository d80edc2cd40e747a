#pragma once

#include "kova/model_format.h"

namespace kova {

using Padding = ddr::KernelFuncHeader::Padding;

// The kinds whose header is a kernel header with the padding of its input.
inline bool PadsItsInput(std::uint32_t type) {
  return type == ddr::average_pooling || type == ddr::convolution || type == ddr::max_pooling;
}

// Fills one padded side of a kernel's input. With `check`, an area whose
// first float already holds the value counts as filled and is left alone.
void SetPaddingArea(const Padding::Area& area, float* data, float value, std::uint32_t step,
                    bool check);
// All four sides: top, bottom, left, right.
void SetPadding(const Padding& padding, float* data, bool check);

}  // namespace kova
