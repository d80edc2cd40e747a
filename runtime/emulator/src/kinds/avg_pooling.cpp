#include "avg_pooling.h"

#include "record_copy.h"

namespace kova::emulator {

bool C_AvgPooling::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_AvgPoolingHeader>(record);
  const auto& h = header_copy;
  const int k = h.kernel_size, s = h.stride;
  PoolShape shape;
  if (h.pad == 0 && k == 3 && s == 2) {
    shape = PoolShape{0, 3, 3, 2, 2, Padding::kNone, 0};
  } else if (h.pad == 0 && k == 3 && s == 1) {
    shape = PoolShape{2, 3, 3, 1, 1, Padding::kNone, 0};
  } else if (h.pad == 0 && k == 8 && s == 8) {
    shape = PoolShape{3, 8, 8, 8, 8, Padding::kNone, 0};
  } else if (h.pad > 0 && k == 3 && s == 1 && (h.pad == 1 || h.count_include_pad != 0)) {
    // The border correction counts the real values of a pad-1 window only.
    shape = PoolShape{1, 3, 3, 1, 1, Padding::kAllSides, h.pad};
  } else {
    SetReason(9);
    return false;
  }
  return SetUpTiles({h.width, h.height, h.out_width, h.out_height, h.even_out_width, h.n_in_channels},
                    shape, 0.0f);
}

float C_AvgPooling::Reduce(const float* corner, std::uint64_t row_length) const {
  float sum = 0.0f;
  for (int r = 0; r < shape_.kernel_h; ++r) {
    for (int c = 0; c < shape_.kernel_w; ++c) sum += corner[r * row_length + c];
  }
  return shape_.kernel_h == 8 ? sum * 0.015625f : sum / 9.0f;
}

// Without the padding in the count, the windows at the border divide by the
// real values they cover.
void C_AvgPooling::FinishRow(float* row, int plane_row) const {
  if (shape_.variant != 1 || header_copy.count_include_pad != 0) return;
  const int width = geometry_.out_width;
  const bool top = plane_row == 0;
  const bool bottom = plane_row == geometry_.out_height - 1;
  const float rows = 3.0f - (top ? 1.0f : 0.0f) - (bottom ? 1.0f : 0.0f);
  for (int x = 0; x < width; ++x) {
    const float columns = 3.0f - (x == 0 ? 1.0f : 0.0f) - (x == width - 1 ? 1.0f : 0.0f);
    row[x] = row[x] * 9.0f / (rows * columns);
  }
}

DumpShape C_AvgPooling::Dump() const {
  const auto& h = header_copy;
  return {"_avgPool", h.width, h.height, h.n_in_channels, h.out_width, h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
