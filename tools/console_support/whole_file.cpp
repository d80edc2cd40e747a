#include "whole_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kova::console {

std::vector<char> readWholeFile(const std::string& name) {
  std::error_code error;
  // Opening a folder succeeds here but not where the tools come from; both
  // mean there is no such file to read.
  std::ifstream file;
  if (std::filesystem::is_regular_file(name, error)) file.open(name, std::ios::binary);
  if (!file.is_open()) throw std::runtime_error("File " + name + " is not found.");
  const std::string read_failure = "Fail to read file " + name + ".";
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (!file || size < 0) throw std::runtime_error(read_failure);
  std::vector<char> content(static_cast<std::size_t>(size));
  file.read(content.data(), size);
  if (!file || file.gcount() != size) throw std::runtime_error(read_failure);
  return content;
}

void WriteWholeFile(const std::string& name, const void* data, std::size_t size,
                    const WriteFailureTexts& texts) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) throw std::runtime_error(texts.cannot_create);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.close();
  if (file) return;
  // Devices such as /dev/full are written through, never removed.
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) std::filesystem::remove(name, error);
  throw std::runtime_error(texts.cannot_write);
}

}  // namespace kova::console
