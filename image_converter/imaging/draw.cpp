/*
 * Scales a crop of one bitmap into another with stb_image_resize. The destination must already be
 * allocated at its own width and height, because it is written in place and never resized.
 */
#include "draw.h"

#include <stb_image_resize.h>

namespace kova::imaging {

bool DrawScaled(const Bitmap& source, const Rectangle& crop, Bitmap& destination) {
  const std::uint64_t right = std::uint64_t{crop.x} + crop.width;
  const std::uint64_t bottom = std::uint64_t{crop.y} + crop.height;
  // The right and bottom edges are summed in 64 bits, so a large x plus width cannot wrap past the
  // source's edge.
  if (crop.width == 0 || crop.height == 0 || right > source.width || bottom > source.height)
    return false;
  // Sides are at most kMaxSide, so every int conversion below is exact.
  const auto source_width = static_cast<double>(source.width);
  const auto source_height = static_cast<double>(source.height);
  // The crop is passed as fractions of the source. For example, x=100 and width 200 on a 400-wide
  // source give 0.25 to 0.75. Channel 3 is the alpha the colours are weighted by, and any nonzero
  // resizer result counts as success.
  return stbir_resize_region(
             source.pixels.data(), static_cast<int>(source.width), static_cast<int>(source.height),
             static_cast<int>(source.width) * kBytesPerPixel, destination.pixels.data(),
             static_cast<int>(destination.width), static_cast<int>(destination.height),
             static_cast<int>(destination.width) * kBytesPerPixel, STBIR_TYPE_UINT8, kBytesPerPixel,
             /*alpha_channel=*/3, /*flags=*/0, STBIR_EDGE_ZERO, STBIR_EDGE_ZERO,
             STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr,
             static_cast<float>(crop.x / source_width), static_cast<float>(crop.y / source_height),
             static_cast<float>(right / source_width),
             static_cast<float>(bottom / source_height)) != 0;
}

}  // namespace kova::imaging
