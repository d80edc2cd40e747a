#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace kova::console {

// The value of an exact, case-sensitive key; any other text fails with the
// program's usage text.
template <typename Value>
Value LookUpKey(const std::map<std::string, Value>& table, const std::string& key,
                const std::string& usage) {
  const auto found = table.find(key);
  if (found == table.end()) throw std::runtime_error(usage);
  return found->second;
}

}  // namespace kova::console
