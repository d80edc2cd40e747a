#include <algorithm>
#include <cstddef>

#include "decoders.h"

namespace kova::imaging {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::size_t kMaxHuffmanSymbols = 256;

bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Reads a DHT segment as the decoder does, from the bytes after its length
// field: the decoder takes each table's 17 header bytes and its symbols from
// the stream whatever the segment's length says, and reads 0 past the end.
// True when a table declares more symbols than a table holds. Otherwise
// *next is where the decoder goes on, or 0 when the decoder stops with an
// error here.
bool ReadHuffmanSegment(const std::uint8_t* data, std::size_t size, std::size_t position,
                        long remaining, std::size_t* next) {
  const auto byte = [&](std::size_t at) -> std::size_t { return at < size ? data[at] : 0; };
  *next = 0;
  while (remaining > 0) {
    const std::size_t table_class_and_id = byte(position);
    if ((table_class_and_id >> 4) > 1 || (table_class_and_id & 15) > 3) return false;
    std::size_t symbols = 0;
    for (std::size_t i = 1; i <= 16; ++i) symbols += byte(position + i);
    if (symbols > kMaxHuffmanSymbols) return true;
    position += 17 + symbols;
    remaining -= static_cast<long>(17 + symbols);
  }
  if (remaining == 0) *next = position;
  return false;
}

// The position after the entropy-coded data that starts at position: the
// next marker other than a restart marker (stuffed 0xFF 0x00 is data).
std::size_t SkipEntropyCodedData(const std::uint8_t* data, std::size_t size,
                                 std::size_t position) {
  for (; position + 1 < size; ++position) {
    if (data[position] != kMarkerPrefix) continue;
    const std::uint8_t next = data[position + 1];
    if (next != 0x00 && next != kMarkerPrefix && !IsStandalone(next)) return position;
  }
  return size;
}

}  // namespace

// stb_image writes a Huffman table's symbols into fixed arrays without
// checking their count, so a damaged DHT segment would overrun them. The walk
// follows the segments as the decoder does and reads every DHT it could reach.
bool HasOversizedJpegHuffmanTable(const std::uint8_t* data, std::size_t size) {
  std::size_t position = 0;
  while (position < size && data[position] == kMarkerPrefix) ++position;
  if (position == 0 || position >= size || data[position] != kStartOfImage) return false;
  ++position;
  while (position < size) {
    if (data[position] != kMarkerPrefix) {
      ++position;  // the decoder fails here; searching on is only more careful
      continue;
    }
    while (position < size && data[position] == kMarkerPrefix) ++position;  // fill bytes
    if (position >= size) break;
    const std::uint8_t marker = data[position++];
    if (marker == kEndOfImage) break;
    if (IsStandalone(marker) || marker == 0x00) continue;
    if (position + 2 > size) break;
    const long length = (long{data[position]} << 8) | data[position + 1];
    const std::size_t payload = position + 2;
    if (marker == kDefineHuffmanTables) {
      if (ReadHuffmanSegment(data, size, payload, length - 2, &position)) return true;
      if (position == 0) break;
      continue;
    }
    position = payload + static_cast<std::size_t>(std::max(length - 2, 0L));
    if (marker == kStartOfScan) position = SkipEntropyCodedData(data, size, position);
  }
  return false;
}

}  // namespace kova::imaging
