#pragma once

#include <filesystem>
#include <vector>

namespace kova::testing {

// A missing file fails the test and reads as empty.
std::vector<char> ReadFileBytes(const std::filesystem::path& path);
// Raw little-endian float32 values, as the fixture scripts write them.
std::vector<float> ReadFloatFile(const std::filesystem::path& path);

}  // namespace kova::testing
