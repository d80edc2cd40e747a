#pragma once

// One ONNX file through the library's exported compile call, as a program
// using the library would make it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kova::backends_test {

struct Compiled {
  int code = -1;
  std::string error;                 // the library's last error text on failure
  std::vector<std::uint32_t> words;  // the image on success
};

Compiled CompileOnnxFile(const std::filesystem::path& path, int board_type, bool multi_unit);

}  // namespace kova::backends_test
