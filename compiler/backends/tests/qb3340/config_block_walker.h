#pragma once

// Reads a QB3340 Config Block by the format alone, with its own table of
// record sizes: nothing here comes from the back end's records.

#include <cstdint>
#include <string>
#include <vector>

namespace kova::qb3340_test {

struct WalkedBlock {
  std::int32_t type;
  std::size_t record_word;   // where the record starts
  std::size_t weights_word;  // where its weights start
  std::int32_t weights_size;
};

struct WalkedConfigBlock {
  std::vector<WalkedBlock> blocks;
  std::vector<std::string> faults;  // empty for a sound image
};

// Checks the header constants, total_size = 40 + the sum of every block's
// header_size + weights_size, records back to back in node order, known
// block types only, zero words in every record's padding, in unused links
// and in unused result entries, and no weights for kinds that have none.
WalkedConfigBlock WalkConfigBlock(const std::vector<std::uint32_t>& words);

}  // namespace kova::qb3340_test
