#include <algorithm>
#include <array>
#include <cstddef>

#include "byte_reader.h"
#include "decoders.h"

namespace kova::imaging {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::uint8_t kExtendedFrame = 0xC1;
constexpr std::uint8_t kProgressiveFrame = 0xC2;
constexpr std::size_t kMaxHuffmanSymbols = 256;
constexpr std::size_t kMaxComponents = 4;

bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Reads a DHT segment as the decoder does, from the bytes after its length
// field: the decoder takes each table's 17 header bytes and its symbols from
// the stream whatever the segment's length says, and reads 0 past the end.
// True when a table declares more symbols than a table holds. Otherwise
// *next is where the decoder goes on, or 0 when the decoder stops with an
// error here; *defined_tables gains the tables the segment defines.
bool ReadHuffmanSegment(const std::uint8_t* data, std::size_t size, std::size_t position,
                        long remaining, std::size_t* next, std::uint8_t* defined_tables) {
  const ByteReader bytes(data, size);
  *next = 0;
  while (remaining > 0) {
    const std::size_t table_class_and_id = bytes.Byte(position);
    if ((table_class_and_id >> 4) > 1 || (table_class_and_id & 15) > 3) return false;
    *defined_tables |= static_cast<std::uint8_t>(
        1u << ((table_class_and_id >> 4) * 4 + (table_class_and_id & 15)));
    std::size_t symbols = 0;
    for (std::size_t i = 1; i <= 16; ++i) symbols += bytes.Byte(position + i);
    if (symbols > kMaxHuffmanSymbols) return true;
    position += 17 + symbols;
    remaining -= static_cast<long>(17 + symbols);
  }
  if (remaining == 0) *next = position;
  return false;
}

// The position after the entropy-coded data that starts at position: the
// next marker other than a restart marker (stuffed 0xFF 0x00 is data).
std::size_t SkipEntropyCodedData(const std::uint8_t* data, std::size_t size, std::size_t position) {
  for (; position + 1 < size; ++position) {
    if (data[position] != kMarkerPrefix) continue;
    const std::uint8_t next = data[position + 1];
    if (next != 0x00 && next != kMarkerPrefix && !IsStandalone(next)) return position;
  }
  return size;
}

struct Segment {
  std::uint8_t marker;
  std::size_t payload;               // first byte after the length field
  std::size_t end;                   // first byte after the segment, before any scan data
  std::size_t scan_data_bytes;       // for a scan: its entropy-coded bytes
  bool has_oversized_huffman_table;  // for a DHT segment
  std::uint8_t defined_tables;       // for a DHT segment: bit id for DC tables, 4 + id for AC
};

// Calls visit for each segment, in the order the decoder meets them, until
// visit returns false or the decoder would stop.
template <typename Visit>
void WalkSegments(const std::uint8_t* data, std::size_t size, Visit visit) {
  std::size_t position = 0;
  while (position < size && data[position] == kMarkerPrefix) ++position;
  if (position == 0 || position >= size || data[position] != kStartOfImage) return;
  ++position;
  while (position < size) {
    if (data[position] != kMarkerPrefix) {
      ++position;  // the decoder fails here; searching on is only more careful
      continue;
    }
    while (position < size && data[position] == kMarkerPrefix) ++position;  // fill bytes
    if (position >= size) return;
    const std::uint8_t marker = data[position++];
    if (marker == kEndOfImage) return;
    if (IsStandalone(marker) || marker == 0x00) continue;
    if (position + 2 > size) return;
    const long length = (long{data[position]} << 8) | data[position + 1];
    Segment segment{marker, position + 2, 0, 0, false, 0};
    segment.end = segment.payload + static_cast<std::size_t>(std::max(length - 2, 0L));
    if (marker == kDefineHuffmanTables) {
      std::size_t next = 0;
      segment.has_oversized_huffman_table = ReadHuffmanSegment(
          data, size, segment.payload, length - 2, &next, &segment.defined_tables);
      if (!visit(segment) || next == 0) return;
      position = next;
      continue;
    }
    position = segment.end;
    if (marker == kStartOfScan) {
      position = SkipEntropyCodedData(data, size, std::min(segment.end, size));
      segment.scan_data_bytes = position - std::min(segment.end, position);
    }
    if (!visit(segment)) return;
  }
}

std::uint64_t DivideRoundingUp(std::uint64_t value, std::uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

struct Component {
  std::uint32_t id;
  std::uint64_t horizontal;  // sampling factors
  std::uint64_t vertical;
  bool has_dc_scan;
};

// The frame a SOF segment declares, and which of its components a scan has
// brought their DC coefficients.
struct Frame {
  bool progressive = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t max_horizontal = 1;
  std::uint64_t max_vertical = 1;
  std::size_t component_count = 0;
  std::array<Component, kMaxComponents> components{};

  // False for a frame the decoder refuses.
  bool Read(const ByteReader& bytes, const Segment& segment) {
    progressive = segment.marker == kProgressiveFrame;
    height = bytes.Big16(segment.payload + 1);
    width = bytes.Big16(segment.payload + 3);
    component_count = bytes.Byte(segment.payload + 5);
    if (width == 0 || height == 0 || component_count == 0 || component_count > kMaxComponents)
      return false;
    for (std::size_t i = 0; i < component_count; ++i) {
      const std::size_t at = segment.payload + 6 + 3 * i;
      const std::uint32_t sampling = bytes.Byte(at + 1);
      components[i] = {bytes.Byte(at), sampling >> 4, sampling & 15, false};
      if (components[i].horizontal == 0 || components[i].vertical == 0) return false;
      max_horizontal = std::max(max_horizontal, components[i].horizontal);
      max_vertical = std::max(max_vertical, components[i].vertical);
    }
    return true;
  }

  Component* Find(std::uint32_t id) {
    for (std::size_t i = 0; i < component_count; ++i)
      if (components[i].id == id) return &components[i];
    return nullptr;
  }

  // Blocks of a scan of one component, which covers the component's own
  // samples, or of several, which covers whole interleaved units.
  std::uint64_t BlocksOf(const std::array<Component*, kMaxComponents>& scanned,
                         std::size_t count) const {
    if (count == 1) {
      const std::uint64_t samples_across =
          DivideRoundingUp(width * scanned[0]->horizontal, max_horizontal);
      const std::uint64_t samples_down =
          DivideRoundingUp(height * scanned[0]->vertical, max_vertical);
      return DivideRoundingUp(samples_across, 8) * DivideRoundingUp(samples_down, 8);
    }
    const std::uint64_t units =
        DivideRoundingUp(width, 8 * max_horizontal) * DivideRoundingUp(height, 8 * max_vertical);
    std::uint64_t blocks_per_unit = 0;
    for (std::size_t i = 0; i < count; ++i)
      blocks_per_unit += scanned[i]->horizontal * scanned[i]->vertical;
    return units * blocks_per_unit;
  }
};

// The fewest bits a block takes in a scan. Huffman codes are at least one
// bit: a sequential block has a DC code and at least an end-of-block code; a
// progressive DC scan has a code or a refinement bit per block; progressive
// AC scans may cover thousands of blocks with one end-of-band run.
std::uint64_t LeastBitsPerBlock(const Frame& frame, std::uint32_t spectral_start) {
  if (!frame.progressive) return 2;
  return spectral_start == 0 ? 1 : 0;
}

}  // namespace

// stb_image writes a Huffman table's symbols into fixed arrays without
// checking their count, so a damaged DHT segment would overrun them. The walk
// follows the segments as the decoder does and reads every DHT it could reach.
bool HasOversizedJpegHuffmanTable(const std::uint8_t* data, std::size_t size) {
  bool found = false;
  WalkSegments(data, size, [&](const Segment& segment) {
    found = segment.has_oversized_huffman_table;
    return !found;
  });
  return found;
}

// stb_image leaves the Huffman tables a JPEG does not define as its memory
// held, and a scan that names one decodes with them, indexing its arrays
// with whatever they hold. A sequential scan decodes with its components'
// DC and AC tables, a progressive one with their DC tables in a first DC
// scan and their AC tables in an AC scan.
bool JpegScansUseDefinedHuffmanTables(const std::uint8_t* data, std::size_t size) {
  const ByteReader bytes(data, size);
  std::uint8_t defined = 0;
  bool has_frame = false, progressive = false, sound = true;
  WalkSegments(data, size, [&](const Segment& segment) {
    const std::uint8_t marker = segment.marker;
    if (!has_frame &&
        (marker == kBaselineFrame || marker == kExtendedFrame || marker == kProgressiveFrame)) {
      has_frame = true;
      progressive = marker == kProgressiveFrame;
    }
    defined |= segment.defined_tables;
    if (marker != kStartOfScan || !has_frame) return true;
    const std::size_t count = std::min<std::size_t>(bytes.Byte(segment.payload), kMaxComponents);
    const std::size_t spectral_start = bytes.Byte(segment.payload + 1 + 2 * count);
    const std::size_t approximation_high = bytes.Byte(segment.payload + 3 + 2 * count) >> 4;
    const bool uses_dc = !progressive || (spectral_start == 0 && approximation_high == 0);
    const bool uses_ac = !progressive || spectral_start != 0;
    for (std::size_t i = 0; i < count && sound; ++i) {
      const std::size_t tables = bytes.Byte(segment.payload + 2 + 2 * i);
      const std::size_t dc = tables >> 4, ac = tables & 15;
      sound = (!uses_dc || (dc < 4 && (defined >> dc & 1) != 0)) &&
              (!uses_ac || (ac < 4 && (defined >> (4 + ac) & 1) != 0));
    }
    return sound;
  });
  return sound;
}

// The decoder fills the blocks of a scan whose data ends early with zeros,
// and the DC coefficients of a component no scan brings with whatever its
// memory held. Either way the picture's data is missing.
bool JpegScansHoldTheirBlocks(const std::uint8_t* data, std::size_t size) {
  const ByteReader bytes(data, size);
  Frame frame;
  bool has_frame = false;
  bool fits = true;
  WalkSegments(data, size, [&](const Segment& segment) {
    const std::uint8_t marker = segment.marker;
    if (!has_frame &&
        (marker == kBaselineFrame || marker == kExtendedFrame || marker == kProgressiveFrame)) {
      has_frame = frame.Read(bytes, segment);
      return has_frame;  // the decoder refuses a frame this walk cannot read
    }
    if (marker != kStartOfScan || !has_frame) return true;
    const std::size_t count = bytes.Byte(segment.payload);
    if (count == 0 || count > frame.component_count) return false;  // refused by the decoder
    std::array<Component*, kMaxComponents> scanned{};
    for (std::size_t i = 0; i < count; ++i) {
      scanned[i] = frame.Find(bytes.Byte(segment.payload + 1 + 2 * i));
      if (scanned[i] == nullptr) return false;  // refused by the decoder
    }
    const std::uint32_t spectral_start = bytes.Byte(segment.payload + 1 + 2 * count);
    const std::uint64_t least_bits =
        frame.BlocksOf(scanned, count) * LeastBitsPerBlock(frame, spectral_start);
    if (least_bits > 8 * std::uint64_t{segment.scan_data_bytes}) {
      fits = false;
      return false;
    }
    if (spectral_start == 0)
      for (std::size_t i = 0; i < count; ++i) scanned[i]->has_dc_scan = true;
    return true;
  });
  if (!fits || !has_frame) return fits;
  for (std::size_t i = 0; i < frame.component_count; ++i)
    if (!frame.components[i].has_dc_scan) return false;
  return true;
}

}  // namespace kova::imaging
