#pragma once

#include <string>

namespace kova::gui {

// Reads a number written with either '.' or ',' as its decimal separator,
// whatever the process locale says (the toolkit sets it from the user's
// environment). Leading blanks are skipped and trailing characters ignored.
// Throws std::invalid_argument("invalid stod argument") when no number can
// be read and std::out_of_range("stod argument out of range") when the value
// does not fit a double.
double parseNumber(const std::string& text);

}  // namespace kova::gui
