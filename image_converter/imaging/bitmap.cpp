/*
 * Holds the bitmap size limits and the pixel access that the decoders and the drawing code share.
 */
#include "bitmap.h"

#include <new>

namespace kova::imaging {

Color Bitmap::GetPixel(std::uint32_t x, std::uint32_t y) const {
  // Reads stay inside pixels only if it holds width*height*kBytesPerPixel bytes.
  if (x >= width || y >= height) return Color{0, 0, 0, 255};
  const std::uint8_t* pixel = &pixels[(std::size_t{y} * width + x) * kBytesPerPixel];
  return Color{pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool IsAllowedSize(std::uint64_t width, std::uint64_t height) {
  // The sides are checked before their product is taken. For example, 65535 by 65535 passes both
  // side checks, but its 4.29e9 pixels exceed kMaxPixels (2^28).
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

std::optional<Bitmap> NewBitmap(std::uint32_t width, std::uint32_t height) {
  if (!IsAllowedSize(width, height)) return std::nullopt;
  try {
    Bitmap bitmap{width, height, {}};
    // The size check keeps this at no more than 2^30 bytes. An allocation failure gives nothing
    // rather than an exception.
    bitmap.pixels.assign(std::size_t{width} * height * kBytesPerPixel, 0);
    return bitmap;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kova::imaging
