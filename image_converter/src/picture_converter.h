#pragma once

#include <cstddef>
#include <cstdint>

#include "tensor_layout.h"

namespace kova::image_converter {

// Text of every failure to decode or scale a picture; callers match on it.
inline constexpr const char* kDecodeFailure = "Error in Gdiplus::Bitmap::FromStream";

// Decodes the picture, makes it the current picture, crops and scales it to
// width x height and writes the tensor. Throws std::runtime_error with
// kDecodeFailure when the picture cannot be decoded or scaled; the current
// picture is then gone. Arguments are checked by the caller.
void ConvertPicture(const void* source, std::size_t source_size, std::uint32_t width,
                    std::uint32_t height, const TensorFormat& tensor, float* destination);

}  // namespace kova::image_converter
