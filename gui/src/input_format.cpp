/*
 * Maps image converter format names and codes both ways through one shared table, and decides how
 * a format's values per pixel must match a model's input depth for each board family: planar
 * boards need them equal, interleaved boards need them equal once both are rounded up to even.
 */
#include "input_format.h"

#include <stdexcept>

#include "kova/board_types.h"
#include "kova_tensor_layout.h"

namespace kova::gui {
namespace {

// Adding one and clearing bit 0 rounds up: 3 becomes 4, 4 stays 4, 1 becomes 2.
std::uint32_t roundUpToEven(std::uint32_t value) { return (value + 1) & ~1u; }

}  // namespace

std::optional<std::uint32_t> formatFromName(const std::string& name) {
  for (const auto& [key, format] : KOVA_IMAGE_CONVERTER_FORMAT_NAMES)
    if (name == key) return format;
  return std::nullopt;
}

std::string formatName(std::uint32_t format) {
  for (const auto& [key, code] : KOVA_IMAGE_CONVERTER_FORMAT_NAMES)
    if (code == format) return key;
  // A code missing from the table is shown as its number, so error texts still name it.
  return std::to_string(format);
}

std::uint32_t valuesPerPixel(std::uint32_t format) { return tensor_layout::ValuesPerPixel(format); }

bool isPlanarFamily(std::uint32_t boardType) {
  // An unknown board type counts as interleaved.
  const kova::BoardType* type = kova::FindBoardType(boardType);
  return type != nullptr && type->family == kova::BoardFamily::kQB3340;
}

std::uint32_t tensorDepth(std::uint32_t modelInputDepth, bool planar) {
  return planar ? modelInputDepth : roundUpToEven(modelInputDepth);
}

void checkFormatFitsInput(std::uint32_t format, std::uint32_t modelInputDepth, bool planar) {
  const std::uint32_t values = valuesPerPixel(format);
  if (planar ? values == modelInputDepth : roundUpToEven(values) == roundUpToEven(modelInputDepth))
    return;
  throw std::runtime_error("Format \"" + formatName(format) + "\" gives " + std::to_string(values) +
                           (values == 1 ? " value" : " values") +
                           " per pixel; the model's input depth is " +
                           std::to_string(modelInputDepth));
}

}  // namespace kova::gui
