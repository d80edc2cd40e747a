/*
 * Turns a bitmap's pixels into scaled floats placed by the kova_tensor_layout rules. writeTensor
 * walks the pixels row by row. For each pixel it passes writePixel a pointer to the pixel's first
 * slot and the distance between its slots: one plane's size in the planar layout, 1 in the
 * interleaved one. TensorSize uses the same layout functions, so the size the caller checks
 * matches the range written.
 */
#include "tensor_layout.h"

#include <array>
#include <cstddef>

#include "kova_image_converter.h"
#include "kova_tensor_layout.h"

namespace kova::image_converter {
namespace {

using tensor_layout::InterleavedIndex;
using tensor_layout::PlanarIndex;

bool IsIntensity(std::uint32_t format) { return format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY; }
bool IsPlanar(std::uint32_t board_type) { return board_type == 0; }

void writePixel(imaging::Color pixel, float* destination, const TensorFormat& tensor,
                std::size_t stride) {
  if (IsIntensity(tensor.format)) {
    // The weights sum to 1.0, so pure white gives 255 before scaling. Only divider[0] and adder[0]
    // apply.
    const double intensity = (0.587 * pixel.green + 0.299 * pixel.red) + 0.114 * pixel.blue;
    destination[0] = static_cast<float>(intensity / static_cast<double>(tensor.divider[0]) +
                                        static_cast<double>(tensor.adder[0]));
    return;
  }
  const std::array<std::uint8_t, 3> colours = {pixel.red, pixel.green, pixel.blue};
  // This dereference needs a colour format. Intensity has already returned, and the export refuses
  // codes above 6, so codes 0 to 5 always have slot colours.
  const std::array<tensor_layout::Colour, 3> slot_colours =
      *tensor_layout::SlotColours(tensor.format);
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const tensor_layout::Colour colour = slot_colours[slot];
    // divider and adder are indexed by colour, not by slot. For BGR, slot 0 holds blue and gets
    // blue / divider[2] + adder[2].
    destination[slot * stride] =
        static_cast<float>(colours[colour]) / tensor.divider[colour] + tensor.adder[colour];
  }
}

}  // namespace

// Computed in 64 bits so the result does not wrap. A planar 65535x65535 colour tensor needs 65536
// * 65535 * 3 floats, which exceeds UINT32_MAX.
std::uint64_t TensorSize(std::uint64_t width, std::uint64_t height, std::uint32_t format,
                         std::uint32_t board_type) {
  if (IsPlanar(board_type))
    return tensor_layout::PlanarSize(width, height, tensor_layout::ValuesPerPixel(format));
  return tensor_layout::InterleavedSize(width, height, tensor_layout::InterleavedPixelStep(format));
}

void writeTensor(const imaging::Bitmap& picture, const TensorFormat& tensor, float* destination) {
  const std::size_t width = picture.width;
  const std::size_t height = picture.height;
  if (IsPlanar(tensor.board_type)) {
    // Planes are EvenWidth(width) * height floats apart. For a 5x2 picture that is 12, so the slot
    // s of a pixel sits at s * 12 past its first value.
    const std::size_t plane_size = tensor_layout::PlanarSize(width, height, 1);
    const std::size_t planes = tensor_layout::ValuesPerPixel(tensor.format);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x)
        writePixel(picture.GetPixel(x, y), destination + PlanarIndex(x, y, 0, width, height),
                   tensor, plane_size);
      // A row of odd width has one pad column at x = width in every plane. For width 5, index 5 of
      // each row is set to 0.0.
      if (width % 2 == 0) continue;
      for (std::size_t plane = 0; plane < planes; ++plane)
        destination[PlanarIndex(width, y, plane, width, height)] = 0.0f;
    }
    return;
  }
  // The pad slot after each pixel's values (index 3 for colour, 1 for intensity) is never written.
  const std::size_t pixel_step = tensor_layout::InterleavedPixelStep(tensor.format);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      writePixel(picture.GetPixel(x, y), destination + InterleavedIndex(x, y, 0, width, pixel_step),
                 tensor, 1);
}

}  // namespace kova::image_converter
