/*
 * Holds Crc32 to known check values, and ModelCrc32 to Crc32 over every word but the first.
 */
#include "kova/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Check values of the CRC-32/BZIP2 catalogue entry.
TEST(Crc32, MatchesPublishedCheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(kova::Crc32(digits.data(), digits.size()), 0xFC891918u);
  EXPECT_EQ(kova::Crc32(nullptr, 0), 0u);
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(kova::Crc32(zeros, sizeof zeros), 0x38FB2284u);
}

TEST(Crc32, ModelCrcSkipsTheFirstWord) {
  const std::uint32_t words[3] = {0xDEADBEEFu, 0x11223344u, 0x55667788u};
  EXPECT_EQ(kova::ModelCrc32(words, 3), kova::Crc32(words + 1, 8));
  // One word leaves no bytes after it, so the result is the CRC of nothing: all ones complemented,
  // 0.
  EXPECT_EQ(kova::ModelCrc32(words, 1), 0u);
}

}  // namespace
