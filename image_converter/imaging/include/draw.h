#pragma once

#include <cstdint>

#include "bitmap.h"

namespace kova::imaging {

struct Rectangle {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

// Draws the crop rectangle of source over the whole of destination with a
// high-quality cubic (Catmull-Rom) filter, widened when shrinking. The filter
// reads the source beyond the crop where its kernel reaches, so the crop's
// edges blend with their neighbourhood. Beyond the source's own borders
// everything is transparent and colours are weighted by alpha: a border pixel
// is the weighted mean of the pixels that exist, and only its alpha fades.
// False when the rectangle is empty or leaves the source, or the resizer's
// working memory cannot be had.
bool DrawScaled(const Bitmap& source, const Rectangle& crop, Bitmap& destination);

}  // namespace kova::imaging
