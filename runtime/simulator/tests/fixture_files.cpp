/*
 * Reads fixture files whole in binary mode; ReadFloatFile copies the bytes into floats in host
 * byte order and drops any trailing bytes too few to make a whole float.
 */
#include "fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kova::testing {

std::vector<char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<float> ReadFloatFile(const std::filesystem::path& path) {
  const std::vector<char> bytes = ReadFileBytes(path);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

}  // namespace kova::testing
