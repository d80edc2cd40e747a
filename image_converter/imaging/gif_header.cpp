#include "byte_reader.h"
#include "decoders.h"

namespace kova::imaging {
namespace {

// An LZW code of at most 12 bits stands for at most 4096 pixels.
constexpr std::uint64_t kMostPixelsPerByte = 4096 * 8 / 12 + 1;

}  // namespace

// The decoder fills the whole logical screen, so the screen is held to what
// the file's data could fill.
bool GifFitsFile(const std::uint8_t* data, std::size_t size) {
  const ByteReader bytes(data, size);
  if (!bytes.StartsWith("GIF8", 4)) return true;
  const std::uint64_t width = bytes.Little16(6);
  const std::uint64_t height = bytes.Little16(8);
  return width * height <= kMostPixelsPerByte * size;
}

}  // namespace kova::imaging
