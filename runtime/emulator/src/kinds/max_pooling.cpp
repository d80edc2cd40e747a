/*
 * Max pooling on the shared pooling tiles: Init copies the record and passes on its geometry,
 * matched variant and pad, with kLowestFloat as the pad value so a padded cell never beats a
 * finite input value. Reduce scans each kernel_h by kernel_w window row by row, stepping
 * row_length floats per row.
 */
#include "max_pooling.h"

#include "record_copy.h"

namespace kova::emulator {

bool C_MaxPooling::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_MaxPoolingHeader>(record);
  const auto& h = header_copy;
  return SetUpTiles(
      {h.width, h.height, h.out_width, h.out_height, h.even_out_width, h.n_in_channels},
      qb3340::FindMaxPoolingVariant(h), h.pad, kLowestFloat);
}

// A running maximum that keeps its value when the comparison fails, so a
// NaN never replaces it.
float C_MaxPooling::Reduce(const float* corner, std::uint64_t row_length) const {
  float running = kLowestFloat;
  for (int r = 0; r < variant_.kernel_h; ++r) {
    for (int c = 0; c < variant_.kernel_w; ++c) {
      const float value = corner[r * row_length + c];
      running = value > running ? value : running;
    }
  }
  // A window that holds only NaN values returns kLowestFloat.
  return running;
}

DumpShape C_MaxPooling::Dump() const {
  const auto& h = header_copy;
  return {"_maxPool",  h.width,      h.height,       h.n_in_channels,
          h.out_width, h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
