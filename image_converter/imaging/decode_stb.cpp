#include <climits>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "decoders.h"

namespace kova::imaging {

std::optional<Bitmap> DecodeWithStb(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX || HasOversizedJpegHuffmanTable(data, size)) return std::nullopt;
  const int length = static_cast<int>(size);
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return std::nullopt;
  if (!IsAllowedSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
    return std::nullopt;

  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
      stbi_load_from_memory(data, length, &width, &height, &channels, kBytesPerPixel),
      &stbi_image_free);
  if (!decoded) return std::nullopt;
  auto bitmap = NewBitmap(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!bitmap) return std::nullopt;
  std::memcpy(bitmap->pixels.data(), decoded.get(), bitmap->pixels.size());
  return bitmap;
}

}  // namespace kova::imaging
