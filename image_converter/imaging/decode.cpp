/*
 * Sends bytes with a TIFF signature to the TIFF decoder and all other bytes to stb_image. Null,
 * empty input and allocation failure give nothing.
 */
#include "decode.h"

#include <new>

#include "decoders.h"

namespace kova::imaging {

std::optional<Bitmap> DecodeFromMemory(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  try {
    if (LooksLikeTiff(bytes, size)) return DecodeTiff(bytes, size);
    return DecodeWithStb(bytes, size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kova::imaging
