/*
 * Decodes a picture from memory into a process-wide bitmap, replaces that bitmap with a centre
 * crop scaled to the target size, and passes it to writeTensor. ConvertPicture runs the steps in
 * order (reset, decode, scale, write), and the helpers read current_picture, so it must be filled
 * before they run. A failed decode or scale throws std::runtime_error with kDecodeFailure and
 * leaves no current picture.
 */
#include "picture_converter.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "decode.h"
#include "draw.h"

namespace kova::image_converter {
namespace {

// The last converted picture, kept until the next conversion.
std::optional<imaging::Bitmap> current_picture;

// The centre of the picture with the target's aspect ratio, at least one
// pixel on each side.
imaging::Rectangle CentreCrop(std::uint32_t picture_width, std::uint32_t picture_height,
                              std::uint32_t width, std::uint32_t height) {
  // For example, a 400x300 picture with a 224x224 target has ratio 1.0; 400/300 is wider, so the
  // crop is 300x300 at x = (400 - 300) >> 1 = 50, y = 0.
  const double ratio = static_cast<double>(width) / height;
  double crop_width = picture_width;
  double crop_height = picture_height;
  if (static_cast<double>(picture_width) / picture_height > ratio)
    crop_width = picture_height * ratio;
  else
    crop_height = picture_width / ratio;
  // The clamp keeps extreme ratios from truncating to zero: for a 1000x1 picture and a 1x1000
  // target, crop_width is 0.001, which truncates to 0 and becomes 1.
  const auto whole_pixels = [](double length, std::uint32_t limit) {
    return std::clamp(static_cast<std::uint32_t>(length), std::uint32_t{1}, limit);
  };
  const std::uint32_t cropped_width = whole_pixels(crop_width, picture_width);
  const std::uint32_t cropped_height = whole_pixels(crop_height, picture_height);
  return {(picture_width - cropped_width) >> 1, (picture_height - cropped_height) >> 1,
          cropped_width, cropped_height};
}

void scaleBitmapToInput(std::uint32_t width, std::uint32_t height) {
  imaging::Bitmap& picture = *current_picture;
  // A picture already at the target size is used as it is, without a crop.
  if (picture.width == width && picture.height == height) return;
  std::optional<imaging::Bitmap> scaled = imaging::NewBitmap(width, height);
  if (!scaled || !imaging::DrawScaled(
                     picture, CentreCrop(picture.width, picture.height, width, height), *scaled)) {
    // Dropping the picture before throwing keeps the promise that a failed scale leaves no current
    // picture.
    current_picture.reset();
    throw std::runtime_error(kDecodeFailure);
  }
  current_picture = std::move(scaled);
}

}  // namespace

void ConvertPicture(const void* source, std::size_t source_size, std::uint32_t width,
                    std::uint32_t height, const TensorFormat& tensor, float* destination) {
  // Resetting first frees the previous bitmap before the new decode allocates its own.
  current_picture.reset();
  current_picture = imaging::DecodeFromMemory(source, source_size);
  if (!current_picture) throw std::runtime_error(kDecodeFailure);
  scaleBitmapToInput(width, height);
  writeTensor(*current_picture, tensor, destination);
}

}  // namespace kova::image_converter
