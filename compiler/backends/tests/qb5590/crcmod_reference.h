#pragma once

// The model CRC as Debian's crcmod computes it (crc-32-bzip2 over every
// byte after the first word), an implementation nobody here wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace kova::qb5590_test {

// Writes each image into `folder` under `stem` and returns crcmod's CRC of
// each, in order; fewer values than images when the script fails.
std::vector<std::uint32_t> CrcmodOfImages(const std::vector<std::vector<std::uint32_t>>& images,
                                          const std::string& folder, const std::string& stem);

}  // namespace kova::qb5590_test
