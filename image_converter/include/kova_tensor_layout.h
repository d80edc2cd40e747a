#pragma once

// Where each value of a picture's input tensor goes, in the layouts of the two
// board families. The image converter library and the GUI compute the values
// each their own way (their own scaling and arithmetic) and place them by
// these rules, so the two stay one layout:
// - planar (QB3340 family): one plane per stored value, in slot order; every
//   plane holds the rows at even width, a row of odd width ending in one 0.0;
// - interleaved (QB5590 family): pixel after pixel, row by row; a pixel's
//   values in slot order, then its pad up to the pixel's step.

#include <array>
#include <cstdint>
#include <optional>

#include "kova_image_converter.h"

namespace kova::tensor_layout {

enum Colour : int { kRed = 0, kGreen = 1, kBlue = 2 };

// The colour each of the three slots of a colour format holds; intensity, and
// a code that is no format, have none.
constexpr std::optional<std::array<Colour, 3>> SlotColours(std::uint32_t format) {
  switch (format) {
    case KOVA_IMAGE_CONVERTER_FORMAT_RGB: return std::array{kRed, kGreen, kBlue};
    case KOVA_IMAGE_CONVERTER_FORMAT_RBG: return std::array{kRed, kBlue, kGreen};
    case KOVA_IMAGE_CONVERTER_FORMAT_GRB: return std::array{kGreen, kRed, kBlue};
    case KOVA_IMAGE_CONVERTER_FORMAT_GBR: return std::array{kGreen, kBlue, kRed};
    case KOVA_IMAGE_CONVERTER_FORMAT_BRG: return std::array{kBlue, kRed, kGreen};
    case KOVA_IMAGE_CONVERTER_FORMAT_BGR: return std::array{kBlue, kGreen, kRed};
    default: return std::nullopt;
  }
}

// Values a pixel gives in this format: 1 for intensity, else 3.
constexpr std::uint32_t ValuesPerPixel(std::uint32_t format) {
  return format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY ? 1 : 3;
}

// Floats an interleaved pixel takes on the QB5590 family: its values and one
// pad value.
constexpr std::uint32_t InterleavedPixelStep(std::uint32_t format) {
  return ValuesPerPixel(format) + 1;
}

constexpr std::uint64_t EvenWidth(std::uint64_t width) { return (width + 1) & ~std::uint64_t{1}; }

constexpr std::uint64_t PlanarSize(std::uint64_t width, std::uint64_t height,
                                   std::uint64_t planes) {
  return EvenWidth(width) * height * planes;
}

constexpr std::uint64_t PlanarIndex(std::uint64_t x, std::uint64_t y, std::uint64_t plane,
                                    std::uint64_t width, std::uint64_t height) {
  return (plane * height + y) * EvenWidth(width) + x;
}

constexpr std::uint64_t InterleavedSize(std::uint64_t width, std::uint64_t height,
                                        std::uint64_t pixel_step) {
  return width * height * pixel_step;
}

constexpr std::uint64_t InterleavedIndex(std::uint64_t x, std::uint64_t y, std::uint64_t slot,
                                         std::uint64_t width, std::uint64_t pixel_step) {
  return (y * width + x) * pixel_step + slot;
}

}  // namespace kova::tensor_layout
