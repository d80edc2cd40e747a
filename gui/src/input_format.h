#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kova_image_converter.h"

namespace kova::gui {

// The KOVA_IMAGE_CONVERTER_FORMAT of a key word ("rgb" ... "intensity"),
// matched exactly; nothing for any other text.
std::optional<std::uint32_t> formatFromName(const std::string& name);

// The key word of a format, or its number in decimal when it has none.
std::string formatName(std::uint32_t format);

// How many values a pixel gives in this format: 1 for intensity, else 3 (the
// tensor layouts' rule, kova_tensor_layout.h).
std::uint32_t valuesPerPixel(std::uint32_t format);

// The board families store pixels differently: the QB3340 family (board
// types 1 and 3) in planes, every other type (the simulator included)
// interleaved with one pad value per pixel.
bool isPlanarFamily(std::uint32_t boardType);

// The depth a picture's tensor has on the board: interleaved pixels carry an
// even number of values, so 3 becomes 4 and 1 becomes 2.
std::uint32_t tensorDepth(std::uint32_t modelInputDepth, bool planar);

// Throws when pictures in this format would not fill the model's input: the
// QB3340 family needs one plane per input channel, the QB5590 family the same
// number of values per pixel once both are rounded up to even.
void checkFormatFitsInput(std::uint32_t format, std::uint32_t modelInputDepth, bool planar);

}  // namespace kova::gui
