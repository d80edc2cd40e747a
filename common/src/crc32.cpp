/*
 * Computes an MSB-first CRC-32 from a table built at compile time; Crc32 folds one input byte per
 * step, and ModelCrc32 applies it past a model's first word.
 */
#include "kova/crc32.h"

#include <array>

namespace kova {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    // Byte 1 starts as 0x01000000, reaches 0x80000000 after seven shifts and then becomes
    // kPolynomial itself, so kTable[1] is 0x04C11DB7.
    std::uint32_t value = byte << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
    }
    table[byte] = value;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc = (crc << 8) ^ kTable[(crc >> 24) ^ bytes[i]];
  }
  return ~crc;
}

std::uint32_t ModelCrc32(const std::uint32_t* words, std::size_t word_count) {
  // An empty model gets the CRC of no bytes, 0, instead of a byte count that would wrap below
  // zero.
  if (word_count == 0) return Crc32(nullptr, 0);
  return Crc32(words + 1, (word_count - 1) * sizeof(std::uint32_t));
}

}  // namespace kova
