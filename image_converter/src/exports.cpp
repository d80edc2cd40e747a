#include <cstdint>

#include "kova_image_converter.h"
#include "picture_converter.h"
#include "tensor_layout.h"

using kova::image_converter::TensorFormat;
using kova::image_converter::TensorSize;

KOVA_API std::uint32_t KOVA_IMAGE_CONVERTER_RequiredSize(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t format,
                                                         std::uint32_t board_type) {
  // Wraps like 32-bit arithmetic; Convert refuses the sizes that wrap.
  return static_cast<std::uint32_t>(TensorSize(width, height, format, board_type));
}

// Decoding failures leave as std::runtime_error: the console prints their text.
KOVA_API int KOVA_IMAGE_CONVERTER_Convert(const void* src, float* dst, std::uint32_t src_size,
                                          std::uint32_t width, std::uint32_t height,
                                          std::uint32_t format, const float* divider,
                                          const float* adder, std::uint32_t board_type) {
  if (src == nullptr || dst == nullptr || src_size == 0 || width == 0 || height == 0 ||
      divider == nullptr || adder == nullptr || format > kova::image_converter::kLastFormat ||
      board_type > 1)
    return -1;
  // A size that wraps would make the caller's RequiredSize buffer too small.
  if (TensorSize(width, height, format, board_type) > UINT32_MAX) return -1;
  kova::image_converter::ConvertPicture(src, src_size, width, height,
                                        TensorFormat{format, divider, adder, board_type}, dst);
  return 0;
}
