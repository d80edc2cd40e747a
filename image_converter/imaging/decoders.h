#pragma once

// The format decoders behind DecodeFromMemory. Each checks the size its
// header declares against the layer's limits before it decodes a pixel.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bitmap.h"

namespace kova::imaging {

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size);
std::optional<Bitmap> DecodeTiff(const std::uint8_t* data, std::size_t size);

// Whether a JPEG carries a Huffman table that stb_image would overrun.
bool HasOversizedJpegHuffmanTable(const std::uint8_t* data, std::size_t size);

// BMP, GIF, JPEG and PNG.
std::optional<Bitmap> DecodeWithStb(const std::uint8_t* data, std::size_t size);

}  // namespace kova::imaging
