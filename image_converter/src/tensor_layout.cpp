#include "tensor_layout.h"

#include <array>
#include <cstddef>

#include "kova_image_converter.h"

namespace kova::image_converter {
namespace {

enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

// Which colour each stored slot takes, by colour format.
constexpr std::array<std::array<Colour, 3>, 6> kSlotColours = {{
    {kRed, kGreen, kBlue},  // rgb
    {kRed, kBlue, kGreen},  // rbg
    {kGreen, kRed, kBlue},  // grb
    {kGreen, kBlue, kRed},  // gbr
    {kBlue, kRed, kGreen},  // brg
    {kBlue, kGreen, kRed},  // bgr
}};

bool IsIntensity(std::uint32_t format) { return format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY; }
bool IsPlanar(std::uint32_t board_type) { return board_type == 0; }

std::uint64_t EvenWidth(std::uint64_t width) { return (width + 1) & ~std::uint64_t{1}; }

void writePixel(imaging::Color pixel, float* destination, const TensorFormat& tensor,
                std::size_t stride) {
  if (IsIntensity(tensor.format)) {
    const double intensity = (0.587 * pixel.green + 0.299 * pixel.red) + 0.114 * pixel.blue;
    destination[0] = static_cast<float>(intensity / static_cast<double>(tensor.divider[0]) +
                                        static_cast<double>(tensor.adder[0]));
    return;
  }
  const std::array<std::uint8_t, 3> colours = {pixel.red, pixel.green, pixel.blue};
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const Colour colour = kSlotColours[tensor.format][slot];
    destination[slot * stride] =
        static_cast<float>(colours[colour]) / tensor.divider[colour] + tensor.adder[colour];
  }
}

}  // namespace

std::uint64_t TensorSize(std::uint64_t width, std::uint64_t height, std::uint32_t format,
                         std::uint32_t board_type) {
  if (IsPlanar(board_type)) return EvenWidth(width) * (IsIntensity(format) ? 1 : 3) * height;
  return (IsIntensity(format) ? 2 : 4) * width * height;
}

void writeTensor(const imaging::Bitmap& picture, const TensorFormat& tensor, float* destination) {
  const std::size_t width = picture.width;
  const std::size_t height = picture.height;
  if (IsPlanar(tensor.board_type)) {
    const std::size_t row_length = EvenWidth(width);
    const std::size_t plane_size = row_length * height;
    const std::size_t planes = IsIntensity(tensor.format) ? 1 : 3;
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x)
        writePixel(picture.GetPixel(x, y), destination + y * row_length + x, tensor, plane_size);
      if (row_length == width) continue;
      for (std::size_t plane = 0; plane < planes; ++plane)
        destination[plane * plane_size + y * row_length + width] = 0.0f;
    }
    return;
  }
  const std::size_t pixel_length = IsIntensity(tensor.format) ? 2 : 4;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      writePixel(picture.GetPixel(x, y), destination + (y * width + x) * pixel_length, tensor, 1);
}

}  // namespace kova::image_converter
