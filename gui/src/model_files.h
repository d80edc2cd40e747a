#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::gui {

// The whole file; throws "Unable to open input file: " + path.
std::vector<char> readFileBytes(const std::string& path);

// The file as 32-bit words; a remainder of 1 to 3 bytes is dropped.
std::vector<std::uint32_t> readFileWords(const std::string& path);

// The compiler's board family for a board type: the QB3340 family for types
// 1 and 3, the QB5590 family for every other type, the simulator included.
int compileTargetOf(std::uint32_t boardType);

// The compiled model for a board type: ".pb" and ".onnx" files are compiled
// from ONNX, ".cfg" files from DarkNet with the ".weights" file beside them
// (suffixes matched case-sensitively); any other file is a compiled model.
std::vector<std::uint32_t> loadModel(const std::string& path, std::uint32_t boardType);

}  // namespace kova::gui
