/*
 * Average pooling on the shared tile path. Init copies the record and picks a variant from it,
 * with padding filled as 0. Reduce sums one kernel window and divides it, and FinishRow rescales
 * the border outputs of variant 1 when the record leaves padding out of the count.
 */
#include "avg_pooling.h"

#include "record_copy.h"

namespace kova::emulator {

bool C_AvgPooling::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_AvgPoolingHeader>(record);
  const auto& h = header_copy;
  return SetUpTiles(
      {h.width, h.height, h.out_width, h.out_height, h.even_out_width, h.n_in_channels},
      qb3340::FindAvgPoolingVariant(h), h.pad, 0.0f);
}

float C_AvgPooling::Reduce(const float* corner, std::uint64_t row_length) const {
  float sum = 0.0f;
  for (int r = 0; r < variant_.kernel_h; ++r) {
    for (int c = 0; c < variant_.kernel_w; ++c) sum += corner[r * row_length + c];
  }
  // Kernels 8 rows high multiply by 1/64, and all others divide by 9.
  return variant_.kernel_h == 8 ? sum * 0.015625f : sum / 9.0f;
}

// Without the padding in the count, the windows at the border divide by the
// real values they cover.
void C_AvgPooling::FinishRow(float* row, int plane_row) const {
  // Only variant 1, and only when padding is not counted, is rescaled.
  if (variant_.code != 1 || header_copy.count_include_pad != 0) return;
  const int width = geometry_.out_width;
  const bool top = plane_row == 0;
  const bool bottom = plane_row == geometry_.out_height - 1;
  // Example: in the top row, an inner column covers 2 × 3 real values, so its value × 9 / 6 turns
  // a sum over 9 into one over 6; a corner uses × 9 / 4.
  const float rows = 3.0f - (top ? 1.0f : 0.0f) - (bottom ? 1.0f : 0.0f);
  for (int x = 0; x < width; ++x) {
    const float columns = 3.0f - (x == 0 ? 1.0f : 0.0f) - (x == width - 1 ? 1.0f : 0.0f);
    row[x] = row[x] * 9.0f / (rows * columns);
  }
}

DumpShape C_AvgPooling::Dump() const {
  const auto& h = header_copy;
  return {"_avgPool",  h.width,      h.height,       h.n_in_channels,
          h.out_width, h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
