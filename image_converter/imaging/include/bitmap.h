#pragma once

// The picture representation behind the converter: 32-bit pixels (R, G, B, A
// bytes in that order), rows top to bottom without padding.

#include <cstdint>
#include <optional>
#include <vector>

namespace kova::imaging {

struct Color {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t alpha;
};
static_assert(sizeof(Color) == 4);

inline constexpr int kBytesPerPixel = 4;

// Largest bitmap the layer makes, decoded or drawn. A header may claim any
// size; refusing beyond these keeps one bad file from taking gigabytes.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
inline constexpr std::uint32_t kMaxSide = 65535;

struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * kBytesPerPixel

  // Out-of-range coordinates read as opaque black, like an unreadable pixel.
  Color GetPixel(std::uint32_t x, std::uint32_t y) const;
};

// Whether a bitmap of this size is within the layer's limits (and not empty).
bool IsAllowedSize(std::uint64_t width, std::uint64_t height);

// A transparent-black bitmap, or nothing when the size is outside the limits
// or the memory cannot be had.
std::optional<Bitmap> NewBitmap(std::uint32_t width, std::uint32_t height);

}  // namespace kova::imaging
