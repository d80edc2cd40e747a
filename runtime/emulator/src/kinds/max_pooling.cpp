#include "max_pooling.h"

#include "record_copy.h"

namespace kova::emulator {
namespace {

// The variants the engine has; anything else is refused.
bool ChooseVariant(const qb3340::S_MaxPoolingHeader& h, PoolShape& shape) {
  const int k = h.kernel_size, s = h.stride;
  const auto square = [&](int variant, int size, int stride, Padding padding) {
    shape = PoolShape{variant, size, size, stride, stride, padding, h.pad};
    return true;
  };
  if (h.pad == 0 && h.pad_right_bottom == 0) {
    if (k == 3 && s == 2) return square(0, 3, 2, Padding::kNone);
    if (k == 2 && s == 2) return square(2, 2, 2, Padding::kNone);
    if (k == 2 && s == 1) return square(3, 2, 1, Padding::kNone);
    if (k == 0 && h.kernel_w == 2 && h.kernel_h == 1 && h.stride_w == 2 && h.stride_h == 1) {
      shape = PoolShape{6, 2, 1, 2, 1, Padding::kNone, 0};
      return true;
    }
    return false;
  }
  if (h.pad != 0) return k == 3 && s == 2 && square(1, 3, 2, Padding::kAllSides);
  if (k == 2 && s == 1) return square(4, 2, 1, Padding::kRightBottom);
  if (k == 2 && s == 2) return square(5, 2, 2, Padding::kRightBottom);
  if (k == 3 && s == 2) return square(7, 3, 2, Padding::kRightBottom);
  return false;
}

}  // namespace

bool C_MaxPooling::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_MaxPoolingHeader>(record);
  const auto& h = header_copy;
  PoolShape shape;
  if (!ChooseVariant(h, shape)) {
    SetReason(9);
    return false;
  }
  return SetUpTiles({h.width, h.height, h.out_width, h.out_height, h.even_out_width, h.n_in_channels},
                    shape, kLowestFloat);
}

// A running maximum that keeps its value when the comparison fails, so a
// NaN never replaces it.
float C_MaxPooling::Reduce(const float* corner, std::uint64_t row_length) const {
  float running = kLowestFloat;
  for (int r = 0; r < shape_.kernel_h; ++r) {
    for (int c = 0; c < shape_.kernel_w; ++c) {
      const float value = corner[r * row_length + c];
      running = value > running ? value : running;
    }
  }
  return running;
}

DumpShape C_MaxPooling::Dump() const {
  const auto& h = header_copy;
  return {"_maxPool", h.width, h.height, h.n_in_channels, h.out_width, h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
