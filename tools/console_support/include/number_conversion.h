#pragma once

// Decimal conversions of command-line arguments: leading blanks and a sign
// are allowed, trailing characters ignored. Failures throw
// std::invalid_argument("invalid stoi argument") or
// std::out_of_range("stoi argument out of range"), and likewise "stof".

#include <string>

namespace kova::console {

int ToInt(const std::string& text);
float ToFloat(const std::string& text);

}  // namespace kova::console
