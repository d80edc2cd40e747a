#pragma once

// Fixed-width integers read from a picture held in memory. Bytes past the
// end read as 0, as the decoders read them, so a short header is judged the
// way the decoder would judge it.

#include <cstddef>
#include <cstdint>

namespace kova::imaging {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint32_t Byte(std::size_t at) const { return at < size_ ? data_[at] : 0; }
  std::uint32_t Little16(std::size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
  std::uint32_t Little32(std::size_t at) const { return Little16(at) | Little16(at + 2) << 16; }
  std::uint32_t Big16(std::size_t at) const { return Byte(at) << 8 | Byte(at + 1); }
  std::uint32_t Big32(std::size_t at) const { return Big16(at) << 16 | Big16(at + 2); }

  bool StartsWith(const char* signature, std::size_t length) const {
    if (size_ < length) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (data_[i] != static_cast<std::uint8_t>(signature[i])) return false;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace kova::imaging
