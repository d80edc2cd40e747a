#pragma once

// How a picture's pixels become the floats of an input tensor, in the planar
// layout of the QB3340 family or the interleaved layout of the QB5590 family.

#include <cstdint>

#include "bitmap.h"

namespace kova::image_converter {

struct TensorFormat {
  std::uint32_t format;      // KOVA_IMAGE_CONVERTER_FORMAT
  const float* divider;      // red, green, blue
  const float* adder;        // red, green, blue
  std::uint32_t board_type;  // 0 planar, anything else interleaved
};

inline constexpr std::uint32_t kLastFormat = 6;

// Floats of the tensor, without wrapping.
std::uint64_t TensorSize(std::uint64_t width, std::uint64_t height, std::uint32_t format,
                         std::uint32_t board_type);

// Writes every pixel of picture. Interleaved pad values are left as they are;
// the planar pad at the end of each row of odd width is set to 0.0.
void writeTensor(const imaging::Bitmap& picture, const TensorFormat& tensor, float* destination);

}  // namespace kova::image_converter
