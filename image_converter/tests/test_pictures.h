#pragma once

// Pictures for the converter tests: fixture files, and small BMP files made
// in the test where exact pixel values matter.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kova::image_converter::testing {

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("missing fixture " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void PutLittleEndian(std::vector<std::uint8_t>& file, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// For the tests that the picture fixtures are built for.
#ifdef KOVA_PICTURE_FIXTURES
inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  return ReadFile(std::filesystem::path(KOVA_PICTURE_FIXTURES) / name);
}
#endif

// A 24-bit bottom-up BMP; pixels row by row from the top. Without pixels,
// only the headers: a picture whose data is missing.
inline std::vector<std::uint8_t> EncodeBmp(std::int32_t width, std::int32_t height,
                                           const std::vector<Rgb>& pixels) {
  const std::uint32_t row_size = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t data_size = row_size * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> file;
  const auto put16 = [&](std::uint32_t value) { PutLittleEndian(file, value, 2); };
  const auto put32 = [&](std::uint32_t value) { PutLittleEndian(file, value, 4); };
  file.push_back('B');
  file.push_back('M');
  put32(54 + data_size);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(data_size);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  if (pixels.empty()) return file;
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::size_t row_start = file.size();
    for (std::int32_t x = 0; x < width; ++x) {
      const Rgb& pixel = pixels.at(static_cast<std::size_t>(y) * width + x);
      file.insert(file.end(), {pixel.blue, pixel.green, pixel.red});
    }
    file.resize(row_start + row_size, 0);
  }
  return file;
}

// A little-endian greyscale TIFF with one uncompressed strip of the given
// bytes; its header may declare any size.
inline std::vector<std::uint8_t> EncodeGreyTiff(std::uint32_t width, std::uint32_t height,
                                                const std::vector<std::uint8_t>& strip) {
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](std::uint32_t value) { PutLittleEndian(file, value, 2); };
  const auto put32 = [&](std::uint32_t value) { PutLittleEndian(file, value, 4); };
  constexpr std::uint32_t kShort = 3, kLong = 4, kEntries = 8;
  const std::uint32_t strip_offset = 8 + 2 + kEntries * 12 + 4;
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    if (type == kShort) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  put16(kEntries);
  entry(256, kLong, width);         // ImageWidth
  entry(257, kLong, height);        // ImageLength
  entry(258, kShort, 8);            // BitsPerSample
  entry(259, kShort, 1);            // Compression: none
  entry(262, kShort, 1);            // PhotometricInterpretation: black is zero
  entry(273, kLong, strip_offset);  // StripOffsets
  entry(278, kLong, height);        // RowsPerStrip
  entry(279, kLong, static_cast<std::uint32_t>(strip.size()));  // StripByteCounts
  put32(0);
  file.insert(file.end(), strip.begin(), strip.end());
  return file;
}

}  // namespace kova::image_converter::testing
