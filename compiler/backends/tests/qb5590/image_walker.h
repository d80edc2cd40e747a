#pragma once

// Reads a compiled QB5590-family image by the byte offsets of its published
// format, independently of the compiler's own records, and reports every
// rule of the format it breaks.

#include <cstdint>
#include <string>
#include <vector>

namespace kova::qb5590_test {

// One function header as the format lays it out, all offsets from the
// start of the unit area.
struct WalkedFunction {
  std::uint32_t type, number, input, channels, aligned_channels;
  std::uint32_t substrate_left, substrate_top, substrate_width, substrate_height;
  std::uint32_t side_height, height, side_width;
  std::uint32_t width[4];
  std::uint64_t data, substrate, last;
  std::uint32_t offset;  // of the header itself
  // Kernel functions: seams, and rows of padding above and below.
  std::int32_t top_seam_height, bottom_seam_height;
  std::uint32_t top_padding, bottom_padding;
};

struct WalkedUnit {
  std::size_t file_start;  // byte of the unit's ModelHeader in the file
  std::uint32_t functions, header_length, total_length, is_memory_overlay, is_multi_unit;
  std::vector<WalkedFunction> headers;
};

struct WalkedImage {
  std::vector<WalkedUnit> units;
  std::vector<std::string> faults;  // empty when the image keeps every rule
};

WalkedImage WalkImage(const std::vector<std::uint32_t>& words);

// Reads a little-endian value of the image at a byte offset of the file.
std::uint32_t ReadU32(const std::vector<std::uint32_t>& words, std::size_t byte);
std::uint64_t ReadU64(const std::vector<std::uint32_t>& words, std::size_t byte);
float ReadFloat(const std::vector<std::uint32_t>& words, std::size_t byte);

}  // namespace kova::qb5590_test
