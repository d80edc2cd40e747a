#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// CRC-32 with polynomial 0x04C11DB7, most significant bit first, initial
// value all ones and final complement (the "bzip2" variant, not the
// reflected one of zlib). Guards compiled QB5590-family models.
std::uint32_t Crc32(const void* data, std::size_t size);

// The CRC of a compiled model: over every byte after its first word.
std::uint32_t ModelCrc32(const std::uint32_t* words, std::size_t word_count);

}  // namespace kova
