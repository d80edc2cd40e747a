#pragma once

// The format decoders behind DecodeFromMemory. Each checks the size its
// header declares against the layer's limits, and against what the file's
// bytes could hold, before it decodes a pixel.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bitmap.h"

namespace kova::imaging {

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size);
std::optional<Bitmap> DecodeTiff(const std::uint8_t* data, std::size_t size);

// BMP, GIF, JPEG and PNG.
std::optional<Bitmap> DecodeWithStb(const std::uint8_t* data, std::size_t size);

// Whether a JPEG carries a Huffman table that stb_image would overrun.
bool HasOversizedJpegHuffmanTable(const std::uint8_t* data, std::size_t size);
// Whether every scan of a JPEG decodes with Huffman tables it defines first.
bool JpegScansUseDefinedHuffmanTables(const std::uint8_t* data, std::size_t size);

// Whether the picture a header declares could come from a file of this size:
// every format has a least number of bytes for a given number of pixels.
// Each answers true for bytes of another format, and for headers the decoder
// refuses by itself.
bool BmpFitsFile(const std::uint8_t* data, std::size_t size);
bool GifFitsFile(const std::uint8_t* data, std::size_t size);
bool PngFitsFile(const std::uint8_t* data, std::size_t size);
// Also false when a component has no scan at all.
bool JpegScansHoldTheirBlocks(const std::uint8_t* data, std::size_t size);

// Whether a BMP's 32-bit pixels carry a reserved fourth byte rather than alpha.
bool IsBmpWithoutAlpha(const std::uint8_t* data, std::size_t size);

}  // namespace kova::imaging
