#include "input_format.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace kova::gui {
namespace {

constexpr std::array<std::pair<const char*, std::uint32_t>, 7> kFormatNames = {{
    {"rgb", KOVA_IMAGE_CONVERTER_FORMAT_RGB},
    {"rbg", KOVA_IMAGE_CONVERTER_FORMAT_RBG},
    {"grb", KOVA_IMAGE_CONVERTER_FORMAT_GRB},
    {"gbr", KOVA_IMAGE_CONVERTER_FORMAT_GBR},
    {"brg", KOVA_IMAGE_CONVERTER_FORMAT_BRG},
    {"bgr", KOVA_IMAGE_CONVERTER_FORMAT_BGR},
    {"intensity", KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY},
}};

std::uint32_t roundUpToEven(std::uint32_t value) { return (value + 1) & ~1u; }

}  // namespace

std::optional<std::uint32_t> formatFromName(const std::string& name) {
  for (const auto& [key, format] : kFormatNames)
    if (name == key) return format;
  return std::nullopt;
}

std::string formatName(std::uint32_t format) {
  for (const auto& [key, code] : kFormatNames)
    if (code == format) return key;
  return std::to_string(format);
}

std::uint32_t valuesPerPixel(std::uint32_t format) {
  return format == KOVA_IMAGE_CONVERTER_FORMAT_INTENSITY ? 1 : 3;
}

bool isPlanarFamily(std::uint32_t boardType) { return boardType == 1 || boardType == 3; }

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
