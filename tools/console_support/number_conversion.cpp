#include "number_conversion.h"

#include <stdexcept>

namespace kova::console {
namespace {

// The standard library names only the function in its exceptions; the
// consoles report the fuller texts their users know.
template <typename Conversion>
auto Convert(Conversion conversion, const std::string& text, const std::string& name) {
  try {
    return conversion(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid " + name + " argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range(name + " argument out of range");
  }
}

}  // namespace

int ToInt(const std::string& text) {
  return Convert([](const std::string& value) { return std::stoi(value); }, text, "stoi");
}

float ToFloat(const std::string& text) {
  return Convert([](const std::string& value) { return std::stof(value); }, text, "stof");
}

}  // namespace kova::console
