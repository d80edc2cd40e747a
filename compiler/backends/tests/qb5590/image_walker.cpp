/*
 * Checks a compiled image against its layout rules and collects each broken rule as a text fault
 * instead of stopping. WalkImage builds a Walker over the caller's words. Walk checks the CRC and
 * the file size, walks unit 0 and then, for a multi-unit image of the right size, the three
 * header-only units that follow, and finally compares the units. WalkUnit reads the model header,
 * the function table and each header, and hands every header to CheckFunction and both tensor
 * tables to CheckTensorTable. All reads go through ReadU32, which yields 0 past the file's end, so
 * a truncated image produces faults rather than out-of-range reads.
 */
#include "image_walker.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace kova::qb5590_test {
namespace {

// Exclusive upper bound for buffer, output-copy and tensor addresses; a buffer must end at or
// below it.
constexpr std::uint64_t kWindow = 0x1fd00000;
// Area address of a unit's first byte: a header address A lies at file byte file_start + (A -
// 4160).
constexpr std::uint64_t kModelStart = 4160;
// Filler that every reserved or unused word must hold, as must the CRC word of each unit after the
// first.
constexpr std::uint32_t kFill = 0xCCCCCCCC;

// Header sizes of the function types 0 to 18.
constexpr std::uint32_t kHeaderSize[19] = {88,  88,  128, 200, 96,  224, 224, 128, 96, 88,
                                           192, 128, 88,  96,  112, 88,  104, 128, 104};

// Byte offsets, within a header, of its constant addresses.
std::vector<std::uint32_t> ConstantFields(std::uint32_t type) {
  // Types listed here have 8-byte constant addresses at these offsets; any other type gets an
  // empty list, so CheckFunction checks no constants for it.
  switch (type) {
    case 2:
    case 11:
    case 17: return {104, 112, 120};
    case 7: return {104, 112, 120};
    case 6: return {200, 208, 216};
    case 14: return {96, 104};
    default: return {};
  }
}

// Bitwise CRC-32, most significant bit first, with polynomial 0x04C11DB7, starting from all ones
// and complemented at the end; each byte is folded into the top eight bits before its eight
// shifts.
std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= std::uint32_t{bytes[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return ~crc;
}

class Walker {
 public:
  explicit Walker(const std::vector<std::uint32_t>& words) : words(words) {}

  WalkedImage Walk() {
    // 106 words are the 424 bytes of model header and tensor tables that come before the function
    // table; a shorter image yields this single fault and no units.
    if (words.size() < 106) {
      Fault("image shorter than a model header");
      return image;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    // The CRC covers every byte after word 0, in the words' in-memory order.
    if (Crc(bytes + 4, words.size() * 4 - 4) != words[0]) Fault("word 0 is not the CRC");
    const WalkedUnit first = WalkUnit(0, 0);
    image.units.push_back(first);
    // A multi-unit image holds unit 0's full model, then three copies of only the headers. For
    // example, total 10000 and header 2000 give 16000 bytes, with the later units at 10000, 12000
    // and 14000.
    const std::uint64_t expected_bytes =
        std::uint64_t{first.total_length} + (first.is_multi_unit ? 3 * first.header_length : 0);
    if (expected_bytes != words.size() * 4) Fault("file size does not follow the lengths");
    // Later units are walked only when the size matches, because their starts are derived from it.
    if (first.is_multi_unit && expected_bytes == words.size() * 4) {
      std::size_t start = first.total_length;
      for (int unit = 1; unit < 4; ++unit) {
        if (ReadU32(words, start) != kFill) Fault("crc word of a later unit is not 0xCC");
        image.units.push_back(WalkUnit(unit, start));
        start += first.header_length;
      }
      CheckUnitsAgree();
    }
    return image;
  }

 private:
  void Fault(const std::string& text) { image.faults.push_back(text); }

  // A header's field at a byte offset of the unit's area.
  std::uint32_t U32(std::size_t file_start, std::uint64_t area_offset) const {
    // Header addresses are area addresses, so the unit's file start is added and the area start is
    // subtracted.
    return ReadU32(words, file_start + (area_offset - kModelStart));
  }
  std::uint64_t U64(std::size_t file_start, std::uint64_t area_offset) const {
    return ReadU64(words, file_start + (area_offset - kModelStart));
  }

  WalkedUnit WalkUnit(int unit, std::size_t start) {
    WalkedUnit walked{};
    walked.file_start = start;
    // The model header words at unit bytes 4 to 20 hold the function count, the two lengths and
    // the two flags.
    walked.functions = ReadU32(words, start + 4);
    walked.header_length = ReadU32(words, start + 8);
    walked.total_length = ReadU32(words, start + 12);
    walked.is_memory_overlay = ReadU32(words, start + 16);
    walked.is_multi_unit = ReadU32(words, start + 20);
    // Constants must lie between headers_end and model_end; buffers and tensors must lie at or
    // after model_end.
    const std::uint64_t model_end = kModelStart + walked.total_length;
    const std::uint64_t headers_end = kModelStart + walked.header_length;
    const std::size_t available = words.size() * 4 - start;
    // total_length is not bounded by the file here because later units carry only headers; a unit
    // that fails these checks returns with no headers read.
    if (walked.header_length > available || walked.header_length % 8 != 0 ||
        walked.total_length % 8 != 0 || walked.functions == 0) {
      Fault("unit " + std::to_string(unit) + ": lengths out of range or not 8-byte multiples");
      return walked;
    }
    if (walked.is_memory_overlay > 1 || walked.is_multi_unit > 1) Fault("flag other than 0 or 1");

    // The table of 8-byte header addresses starts at unit byte 424, and the headers follow it
    // packed with no gaps. With 2 functions, the first header is at 4160 + 424 + 16 = 4600.
    std::uint64_t expected_entry = kModelStart + 424 + 8ull * walked.functions;
    for (std::uint32_t i = 0; i < walked.functions; ++i) {
      const std::uint64_t entry = ReadU64(words, start + 424 + 8ull * i);
      if (entry != expected_entry) {
        Fault("table entry " + std::to_string(i) + " does not follow the previous header");
        return walked;
      }
      WalkedFunction f{};
      f.offset = static_cast<std::uint32_t>(entry);
      std::uint32_t* const fields[] = {&f.type,          &f.number,           &f.input,
                                       &f.channels,      &f.aligned_channels, &f.substrate_left,
                                       &f.substrate_top, &f.substrate_width,  &f.substrate_height,
                                       &f.side_height,   &f.height,           &f.side_width};
      // Twelve 32-bit fields at header bytes 0 to 44, then the four column widths at 48 to 60,
      // then three 8-byte addresses at 64, 72 and 80.
      for (int k = 0; k < 12; ++k) *fields[k] = U32(start, entry + 4 * k);
      for (int k = 0; k < 4; ++k) f.width[k] = U32(start, entry + 48 + 4 * k);
      f.data = U64(start, entry + 64);
      f.substrate = U64(start, entry + 72);
      f.last = U64(start, entry + 80);
      // This is checked before the type indexes kHeaderSize below.
      if (f.type > 18) {
        Fault("unknown function type");
        return walked;
      }
      // Only types 3, 6 and 10 carry seam heights and padding; for other types these fields stay
      // zero.
      if (f.type == 3 || f.type == 6 || f.type == 10) {
        f.top_seam_height = static_cast<std::int32_t>(U32(start, entry + 108));
        f.bottom_seam_height = static_cast<std::int32_t>(U32(start, entry + 112));
        f.top_padding = U32(start, entry + 144);
        f.bottom_padding = U32(start, entry + 176);
      }
      CheckFunction(unit, i, f, model_end, headers_end, start);
      walked.headers.push_back(f);
      expected_entry += kHeaderSize[f.type];
    }
    // The last header must end exactly at header_length.
    if (expected_entry != headers_end) Fault("header_length is not the end of the last header");
    // Each table is an 8-byte head plus eight 24-byte entries, so the input table at 24 ends at
    // 224, and the output table there ends at 424, where the function table starts.
    CheckTensorTable(start + 24, model_end, "input");
    CheckTensorTable(start + 224, model_end, "output");
    if (unit == 0) CheckBuffersApart(walked);
    return walked;
  }

  void CheckFunction(int unit, std::uint32_t i, const WalkedFunction& f, std::uint64_t model_end,
                     std::uint64_t headers_end, std::size_t start) {
    const std::string where = "unit " + std::to_string(unit) + " function " + std::to_string(i);
    if (f.number != i) Fault(where + ": number is not its table position");
    // Type 0 must name itself as its input; every other type must name an earlier function.
    if (f.type == 0 ? f.input != i : f.input >= i)
      Fault(where + ": input is not an earlier function");
    // Channels are rounded up to an even count: 3 becomes 4, and 4 stays 4.
    if (f.aligned_channels != f.channels + f.channels % 2) Fault(where + ": aligned_channels");
    const std::uint64_t pixel = 4ull * f.aligned_channels;
    const std::uint64_t buffer = pixel * f.substrate_width * f.substrate_height;
    if (f.channels != 0 && (f.substrate < model_end || f.substrate + buffer > kWindow)) {
      Fault(where + ": buffer not between the model and the window's end");
    }
    if (f.substrate % 8 != 0) Fault(where + ": buffer not 8-byte aligned");
    // data must point at the first valid pixel. With 16-byte pixels, width 10, top 1 and left 1,
    // it is substrate + 16 x 11 = substrate + 176.
    if (f.data != f.substrate + pixel * (std::uint64_t{f.substrate_top} * f.substrate_width +
                                         f.substrate_left)) {
      Fault(where + ": data is not the first valid pixel");
    }
    if (f.last != 0 && (f.last < model_end || f.last >= kWindow || f.last % 8 != 0)) {
      Fault(where + ": output copy outside the tensor area or unaligned");
    }
    // Horizontally the full side_width must fit; vertically only this unit's height rows must fit.
    if (f.substrate_left + f.side_width > f.substrate_width ||
        f.substrate_top + f.height > f.substrate_height) {
      Fault(where + ": valid pixels outside the buffer");
    }
    if (f.channels == 0) return;  // a unit that computes nothing of this function
    std::uint64_t columns = 0;
    for (std::uint32_t w : f.width) columns += w;
    // The four column widths must sum to side_width, except that a one-pixel-wide function needs
    // them to sum to 4.
    if (f.side_width == 1 ? columns != 4 : columns != f.side_width) {
      Fault(where + ": vector-core columns do not add up");
    }
    for (std::uint32_t field : ConstantFields(f.type)) {
      const std::uint64_t address = U64(start, f.offset + field);
      // A zero address is skipped; any other must be 8-byte aligned and lie after the headers and
      // before model_end.
      if (address == 0) continue;
      if (address < headers_end || address >= model_end || address % 8 != 0) {
        Fault(where + ": constant outside the constant data or unaligned");
      }
    }
  }

  void CheckTensorTable(std::size_t at, std::uint64_t model_end, const std::string& kind) {
    const std::uint32_t number = ReadU32(words, at);
    if (number > 8) Fault(kind + " table lists more than 8 tensors");
    if (ReadU32(words, at + 4) != kFill) Fault(kind + " table reserved word is not 0xCC");
    // All eight entries are read whatever the count; entries from the count on must be filler in
    // all six words.
    for (std::uint32_t e = 0; e < 8; ++e) {
      const std::size_t entry = at + 8 + 24 * e;
      if (e >= number) {
        for (int k = 0; k < 6; ++k) {
          if (ReadU32(words, entry + 4 * k) != kFill) Fault(kind + " unused entry is not 0xCC");
        }
        continue;
      }
      // In a used entry only the word at +12 and the address at +16 are checked.
      if (ReadU32(words, entry + 12) != kFill) Fault(kind + " entry reserved word is not 0xCC");
      const std::uint64_t address = ReadU64(words, entry + 16);
      if (address < model_end || address >= kWindow || address % 8 != 0) {
        Fault(kind + " tensor address outside the tensor area");
      }
    }
  }

  // Without overlay every buffer has its own memory.
  void CheckBuffersApart(const WalkedUnit& unit) {
    if (unit.is_memory_overlay != 0) return;
    // Buffers sharing a start address are counted once with the largest size, and empty buffers
    // are left out; the map then visits starts in ascending order.
    std::map<std::uint64_t, std::uint64_t> areas;
    for (const WalkedFunction& f : unit.headers) {
      const std::uint64_t bytes =
          4ull * f.aligned_channels * f.substrate_width * f.substrate_height;
      if (bytes != 0) areas[f.substrate] = std::max(areas[f.substrate], bytes);
    }
    std::uint64_t end = 0;
    for (const auto& [address, bytes] : areas) {
      // For example, a 64-byte buffer at 1000 followed by a buffer at 1032 overlaps.
      if (address < end) Fault("buffers overlap without overlay");
      end = address + bytes;
    }
  }

  void CheckUnitsAgree() {
    const WalkedUnit& first = image.units[0];
    // Each later unit must repeat unit 0's count, lengths and overlay flag and be flagged
    // multi-unit; the first unit that differs ends the comparison.
    for (std::size_t unit = 1; unit < image.units.size(); ++unit) {
      const WalkedUnit& other = image.units[unit];
      if (other.functions != first.functions || other.header_length != first.header_length ||
          other.total_length != first.total_length ||
          other.is_memory_overlay != first.is_memory_overlay || other.is_multi_unit != 1) {
        Fault("units disagree on lengths or flags");
        return;
      }
      // Headers are compared only up to the shorter list, since a unit whose walk stopped early
      // has fewer headers.
      for (std::size_t i = 0; i < first.headers.size() && i < other.headers.size(); ++i) {
        const WalkedFunction& a = first.headers[i];
        const WalkedFunction& b = other.headers[i];
        if (a.offset != b.offset || a.data != b.data || a.substrate != b.substrate ||
            a.last != b.last || a.type != b.type) {
          Fault("units disagree on the offsets of function " + std::to_string(i));
        }
      }
    }
    for (std::size_t i = 0; i < first.headers.size(); ++i) {
      const WalkedFunction& f = first.headers[i];
      // For the remaining functions, the units' heights must sum to side_height, with a missing
      // header counting as 0; for example, 10 rows split as 3, 3, 2, 2.
      if (f.side_height <= 1 || f.type == 5) continue;
      std::uint64_t rows = 0;
      for (const WalkedUnit& unit : image.units)
        rows += unit.headers.size() > i ? unit.headers[i].height : 0;
      if (rows != f.side_height) Fault("unit rows do not add up for function " + std::to_string(i));
    }
  }

  // Borrowed, so the caller's vector must outlive the Walker, as it does in WalkImage.
  const std::vector<std::uint32_t>& words;
  WalkedImage image;
};

}  // namespace

std::uint32_t ReadU32(const std::vector<std::uint32_t>& words, std::size_t byte) {
  std::uint32_t value = 0;
  // A read that reaches past the file yields 0 instead; memcpy avoids an unaligned access.
  if (byte + 4 <= words.size() * 4)
    std::memcpy(&value, reinterpret_cast<const char*>(words.data()) + byte, 4);
  return value;
}

std::uint64_t ReadU64(const std::vector<std::uint32_t>& words, std::size_t byte) {
  return ReadU32(words, byte) | std::uint64_t{ReadU32(words, byte + 4)} << 32;
}

float ReadFloat(const std::vector<std::uint32_t>& words, std::size_t byte) {
  const std::uint32_t bits = ReadU32(words, byte);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Each call walks with a fresh Walker, so faults never carry over between images.
WalkedImage WalkImage(const std::vector<std::uint32_t>& words) { return Walker(words).Walk(); }

}  // namespace kova::qb5590_test
