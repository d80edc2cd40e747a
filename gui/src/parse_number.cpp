#include "parse_number.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kova::gui {
namespace {

// A "C" locale of our own: converting through it leaves the process-wide
// locale alone, so other threads and the toolkit see no change.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

double parseNumber(const std::string& text) {
  std::string copy = text;
  std::replace(copy.begin(), copy.end(), ',', '.');
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(copy.c_str(), &end, cLocale());
  if (end == copy.c_str()) throw std::invalid_argument("invalid stod argument");
  if (errno == ERANGE) throw std::out_of_range("stod argument out of range");
  return value;
}

}  // namespace kova::gui
