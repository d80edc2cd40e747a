#pragma once

#include <cstddef>
#include <optional>

#include "bitmap.h"

namespace kova::imaging {

// Decodes a BMP, GIF (first frame), JPEG, PNG or TIFF (first page) picture
// held in memory into a 32-bit bitmap. Nothing when the bytes are no picture
// of these kinds, are damaged, declare a size outside the layer's limits, or
// memory runs out.
std::optional<Bitmap> DecodeFromMemory(const void* data, std::size_t size);

}  // namespace kova::imaging
