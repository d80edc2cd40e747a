// kova_image_converter_console: turns one picture file into a raw input
// tensor file for a board family.

#include <cstdint>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_table.h"
#include "kova_image_converter.h"
#include "number_conversion.h"
#include "run_console.h"
#include "whole_file.h"

namespace {

// Printed for a wrong argument count and for any unknown format or board key; the twelve arguments
// are read in the order listed.
const std::string kUsage =
    "Usage: SRC_FILE DST_FILE W H F DR DG DB AR AG AB BT\n"
    "\tSRC_FILE  - Source picture file name (bmp, gif, jpg, emf, png, tiff)\n"
    "\tDST_FILE  - Destination picture file name\n"
    "\tW         - Destination picture width\n"
    "\tH         - Destination picture height\n"
    "\tF         - Destination color format (rgb, rbg, grb, gbr, brg, bgr, intensity)\n"
    "\tDR        - Red value divider in expression dst = src / D + A (float value)\n"
    "\tDG        - Green value divider in expression dst = src / D + A (float value)\n"
    "\tDB        - Blue value divider in expression dst = src / D + A (float value)\n"
    "\tAR        - Red value adder in expression dst = src / D + A (float value)\n"
    "\tAG        - Green value adder in expression dst = src / D + A (float value)\n"
    "\tAB        - Blue value adder in expression dst = src / D + A (float value)\n"
    "\tBT        - Board type (qb3340, qb5590)\n";

// Holds the parsed command line; format and board_type are already library codes, cast to unsigned
// only in ConvertPictureFile.
struct ConverterArguments {
  std::string source;
  std::string destination;
  int width = 0;
  int height = 0;
  int format = 0;
  // Index 0 is red, 1 green, 2 blue, matching the D and A arguments.
  float divider[3] = {};
  float adder[3] = {};
  int board_type = 0;
};

int colorFormatFromKey(const std::string& key) {
  // Built once from the library's own name table, so the accepted keys are exactly its names,
  // matched case-sensitively: "rgb" is found, "RGB" is not.
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> names;
    for (const auto& [name, format] : KOVA_IMAGE_CONVERTER_FORMAT_NAMES)
      names.emplace(name, format);
    return names;
  }();
  return kova::console::LookUpKey(table, key, kUsage);
}

int boardTypeFromKey(const std::string& key) {
  // Only all-lower and all-upper spellings are listed, so "Qb5590" prints the usage.
  static const std::map<std::string, int> table = {
      {"qb3340", 0}, {"qb5590", 1}, {"QB3340", 0}, {"QB5590", 1}};
  return kova::console::LookUpKey(table, key, kUsage);
}

ConverterArguments parseConverterArguments(const std::vector<std::string>& arguments) {
  // Checked first, so a wrong count prints the usage before any argument is converted.
  if (arguments.size() != 12) throw std::runtime_error(kUsage);
  using kova::console::ToFloat;
  using kova::console::ToInt;
  ConverterArguments parsed;
  parsed.source = arguments[0];
  parsed.destination = arguments[1];
  // Arguments convert left to right, so the first bad one decides the message; "12abc" reads as
  // 12.
  parsed.width = ToInt(arguments[2]);
  parsed.height = ToInt(arguments[3]);
  parsed.format = colorFormatFromKey(arguments[4]);
  for (int colour = 0; colour < 3; ++colour)
    parsed.divider[colour] = ToFloat(arguments[5 + colour]);
  for (int colour = 0; colour < 3; ++colour) parsed.adder[colour] = ToFloat(arguments[8 + colour]);
  parsed.board_type = boardTypeFromKey(arguments[11]);
  return parsed;
}

void ConvertPictureFile(const std::vector<std::string>& command_line) {
  const ConverterArguments arguments = parseConverterArguments(command_line);
  const std::vector<char> picture = kova::console::readWholeFile(arguments.source);
  // A negative width or height becomes a large unsigned value here.
  const auto width = static_cast<std::uint32_t>(arguments.width);
  const auto height = static_cast<std::uint32_t>(arguments.height);
  const auto format = static_cast<std::uint32_t>(arguments.format);
  const auto board_type = static_cast<std::uint32_t>(arguments.board_type);
  // Sizes are counted in a signed int, as the tensor files have always been.
  const auto size = static_cast<std::int32_t>(
      KOVA_IMAGE_CONVERTER_RequiredSize(width, height, format, board_type));
  // A size from 2^31 to 2^32 - 1 turns negative through the cast and fails with this text before
  // any allocation.
  if (size < 0) throw std::length_error("vector too long");
  std::vector<float> tensor(static_cast<std::size_t>(size));
  // The picture's byte count is passed as 32 bits, and the filled tensor is written only when the
  // library returns 0.
  if (KOVA_IMAGE_CONVERTER_Convert(picture.data(), tensor.data(),
                                   static_cast<std::uint32_t>(picture.size()), width, height,
                                   format, arguments.divider, arguments.adder, board_type) != 0)
    throw std::runtime_error("Image conversion error");
  // Raw floats in host byte order; a short write removes the partial file before failing.
  kova::console::WriteWholeFile(
      arguments.destination, tensor.data(), tensor.size() * sizeof(float),
      {"Fail to create destination image file", "Fail to write destination image file"});
  // Reached only after the file is fully written, so no failed run prints it.
  std::cout << "Successful conversion!" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so arguments[0] is SRC_FILE.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return kova::console::RunConsole([&] { ConvertPictureFile(arguments); });
}
