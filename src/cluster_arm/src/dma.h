#pragma once

#include <cstdint>

// Float block transfers of the cluster program. Counts and steps are in
// floats.
namespace kova::dma {

void Copy(const float* src, float* dst, std::uint32_t count);
void Copy(const float* src, float* dst, std::uint32_t rows, std::uint32_t row_floats,
          std::uint32_t src_step, std::uint32_t dst_step);
void Copy(const float* src, float* dst, std::uint32_t planes, std::uint32_t rows,
          std::uint32_t row_floats, std::uint32_t src_rows_per_plane, std::uint32_t src_step,
          std::uint32_t dst_rows_per_plane, std::uint32_t dst_step);
void Set(float* dst, float value, std::uint32_t count);

}  // namespace kova::dma
