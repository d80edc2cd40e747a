/*
 * Reads, writes and compares hash lists kept as text, one key and value per line. ReadHashList
 * skips blank lines and lines starting with '#', so the header that WriteHashList puts first is
 * ignored on reading. A later duplicate key replaces an earlier one, and WriteHashList emits keys
 * in the map's sorted order.
 */
#include "hash_list.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kova::testing {
namespace {

constexpr const char* kHeader =
    "# SHA-256 of each compiled image and of its output on the simulator, written by\n"
    "# image_hashes_test.cpp. One line per model and mode: NAME MODE IMAGE OUTPUT, or\n"
    "# NAME MODE refused CODE MESSAGE. Regenerate only when a change means to change\n"
    "# what compiles or what it gives:\n"
    "#   KOVA_WRITE_HASHES=1 ctest --test-dir build -R ImageHashes\n";

// The key is the line's first two words, a model's name and mode.
std::size_t KeyEnd(const std::string& line) {
  // "net multi abc def" gives 9, so the key is "net multi" and the value is "abc def"; fewer than
  // two spaces give npos.
  const std::size_t name_end = line.find(' ');
  return name_end == std::string::npos ? name_end : line.find(' ', name_end + 1);
}

}  // namespace

HashList ReadHashList(const std::filesystem::path& file) {
  HashList hashes;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t end = KeyEnd(line);
    EXPECT_NE(end, std::string::npos) << file << ": no value in \"" << line << "\"";
    // A line with no value is reported and dropped, and the rest of the file is still read.
    if (end == std::string::npos) continue;
    hashes[line.substr(0, end)] = line.substr(end + 1);
  }
  return hashes;
}

void WriteHashList(const std::filesystem::path& file, const HashList& hashes) {
  std::ofstream out(file);
  out << kHeader;
  for (const auto& [key, value] : hashes) out << key << ' ' << value << '\n';
  EXPECT_TRUE(out.good()) << "could not write " << file;
}

std::vector<std::string> DifferencesFromList(const HashList& committed, const HashList& produced) {
  std::vector<std::string> differences;
  for (const auto& [key, value] : produced) {
    const auto listed = committed.find(key);
    if (listed == committed.end()) {
      differences.push_back(key + ": not in the list, now " + value);
    } else if (listed->second != value) {
      differences.push_back(key + ": listed " + listed->second + ", now " + value);
    }
  }
  // Changed and new keys come first in key order, then the keys that are no longer produced.
  for (const auto& [key, value] : committed) {
    if (!produced.contains(key))
      differences.push_back(key + ": listed " + value + ", no longer made");
  }
  return differences;
}

}  // namespace kova::testing
