#include <cstdlib>

#include "byte_reader.h"
#include "decoders.h"

namespace kova::imaging {
namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;  // the old header of 16-bit sides
constexpr std::uint32_t kUncompressed = 0;     // BI_RGB
constexpr std::uint32_t kBitFields = 3;        // BI_BITFIELDS

struct BmpHeader {
  std::uint64_t width;
  std::uint64_t height;  // rows, whichever way they run
  std::uint32_t bits_per_pixel;
  std::uint32_t compression;
  std::uint32_t pixel_data_offset;
};

std::optional<BmpHeader> ReadBmpHeader(const std::uint8_t* data, std::size_t size) {
  const ByteReader bytes(data, size);
  if (!bytes.StartsWith("BM", 2)) return std::nullopt;
  const std::uint32_t offset = bytes.Little32(10);
  if (bytes.Little32(14) == kCoreHeaderSize)
    return BmpHeader{bytes.Little16(18), bytes.Little16(20), bytes.Little16(24), kUncompressed,
                     offset};
  // A negative height means rows run top to bottom.
  const auto height = static_cast<std::int32_t>(bytes.Little32(22));
  return BmpHeader{bytes.Little32(18), static_cast<std::uint64_t>(std::llabs(height)),
                   bytes.Little16(28), bytes.Little32(30), offset};
}

}  // namespace

bool BmpFitsFile(const std::uint8_t* data, std::size_t size) {
  const std::optional<BmpHeader> header = ReadBmpHeader(data, size);
  // Compressed rows are refused by the decoder, and so are empty pictures.
  if (!header || (header->compression != kUncompressed && header->compression != kBitFields) ||
      header->width == 0 || header->height == 0)
    return true;
  if (!IsAllowedSize(header->width, header->height)) return false;
  // Rows are padded to whole 32-bit words; the last row's pad may be missing.
  const std::uint64_t row_bits = header->width * header->bits_per_pixel;
  const std::uint64_t row_stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t pixel_bytes = row_stride * (header->height - 1) + (row_bits + 7) / 8;
  return header->pixel_data_offset + pixel_bytes <= size;
}

// Without bit masks the fourth byte of a 32-bit pixel is reserved, not alpha;
// only bit fields with an alpha mask carry alpha.
bool IsBmpWithoutAlpha(const std::uint8_t* data, std::size_t size) {
  const std::optional<BmpHeader> header = ReadBmpHeader(data, size);
  return header && header->bits_per_pixel == 32 && header->compression == kUncompressed;
}

}  // namespace kova::imaging
