#include "dma.h"

#include <cstring>

namespace kova::dma {

void Copy(const float* src, float* dst, std::uint32_t count) {
  if (src == dst || count == 0) return;
  std::memmove(dst, src, std::size_t{count} * sizeof(float));
}

void Copy(const float* src, float* dst, std::uint32_t rows, std::uint32_t row_floats,
          std::uint32_t src_step, std::uint32_t dst_step) {
  if (src_step == row_floats && dst_step == row_floats) {
    Copy(src, dst, rows * row_floats);
    return;
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    Copy(src + std::size_t{r} * src_step, dst + std::size_t{r} * dst_step, row_floats);
  }
}

void Copy(const float* src, float* dst, std::uint32_t planes, std::uint32_t rows,
          std::uint32_t row_floats, std::uint32_t src_rows_per_plane, std::uint32_t src_step,
          std::uint32_t dst_rows_per_plane, std::uint32_t dst_step) {
  for (std::uint32_t p = 0; p < planes; ++p) {
    Copy(src + std::size_t{p} * src_rows_per_plane * src_step,
         dst + std::size_t{p} * dst_rows_per_plane * dst_step, rows, row_floats, src_step,
         dst_step);
  }
}

// The board fills a prefix and doubles it; on the host every float simply
// gets the value, which is what the doubling produces.
void Set(float* dst, float value, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) dst[i] = value;
}

}  // namespace kova::dma
