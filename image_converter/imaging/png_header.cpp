#include "byte_reader.h"
#include "decoders.h"

namespace kova::imaging {
namespace {

// Deflate codes at best 258 bytes in two bits.
constexpr std::uint64_t kMostDeflatedBytesPerByte = 1032;

// Samples per pixel by colour type; 0 for a type the decoder refuses.
std::uint64_t SamplesPerPixel(std::uint32_t colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

// Whether every chunk up to the end of the picture lies within the file. The
// decoder makes room for a chunk's declared length before it reads the chunk.
bool ChunksLieWithinFile(const ByteReader& bytes, std::size_t size) {
  constexpr std::uint64_t kChunkFraming = 12;  // length, type and CRC
  std::uint64_t position = 8;
  while (position < size) {
    const std::uint64_t end = position + kChunkFraming + bytes.Big32(position);
    if (end > size) return false;
    if (bytes.Big32(position + 4) == 0x49454E44) return true;  // IEND
    position = end;
  }
  return true;  // no end chunk: the decoder refuses the file by itself
}

}  // namespace

bool PngFitsFile(const std::uint8_t* data, std::size_t size) {
  const ByteReader bytes(data, size);
  if (!bytes.StartsWith("\x89PNG\r\n\x1a\n", 8)) return true;
  const std::uint64_t width = bytes.Big32(16);
  const std::uint64_t height = bytes.Big32(20);
  const std::uint64_t bit_depth = bytes.Byte(24);
  const std::uint64_t samples = SamplesPerPixel(bytes.Byte(25));
  if (width == 0 || height == 0 || samples == 0 || bit_depth == 0) return true;
  if (!IsAllowedSize(width, height)) return false;
  // Every row is a filter byte and its samples; interlacing only adds rows.
  const std::uint64_t row_bytes = 1 + (width * samples * bit_depth + 7) / 8;
  return height * row_bytes <= kMostDeflatedBytesPerByte * size && ChunksLieWithinFile(bytes, size);
}

}  // namespace kova::imaging
