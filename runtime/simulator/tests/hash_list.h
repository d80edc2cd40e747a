#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kova::testing {

// Lines of a committed hash list by their key (a model's name and mode):
// what follows the key on its line.
using HashList = std::map<std::string, std::string>;

// A missing file reads as an empty list; '#' starts a comment line.
HashList ReadHashList(const std::filesystem::path& file);
void WriteHashList(const std::filesystem::path& file, const HashList& hashes);

// One line per key that is new, gone or holds another value, by key.
std::vector<std::string> DifferencesFromList(const HashList& committed, const HashList& produced);

}  // namespace kova::testing
