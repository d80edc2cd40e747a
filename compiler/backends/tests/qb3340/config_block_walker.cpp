/*
 * Checks an image word by word and collects every rule it breaks as text, stopping early only when
 * it can no longer find the next record. It checks the fixed network header first, then reads
 * blocks from word 40 onward, as many as word 6 gives. Each block is a record of header_size words
 * followed by weights_size words of weights, and its kind's size and whether it may carry weights
 * come from kKinds.
 */
#include "config_block_walker.h"

#include <algorithm>
#include <map>

namespace kova::qb3340_test {
namespace {

struct Kind {
  std::uint32_t record_bytes;
  bool weights;
};

// This maps a block type to its record size in bytes and whether it may carry weights.
const std::map<std::int32_t, Kind> kKinds = {
    {1, {184, false}},  {2, {336, true}},   {4, {216, false}},  {5, {216, true}},
    {6, {172, false}},  {7, {172, true}},   {8, {176, false}},  {9, {196, false}},
    {10, {264, true}},  {11, {176, true}},  {12, {204, false}}, {13, {224, true}},
    {14, {184, false}}, {15, {344, true}},  {16, {204, false}}, {17, {164, false}},
    {18, {164, false}}, {19, {172, false}},
};

}  // namespace

WalkedConfigBlock WalkConfigBlock(const std::vector<std::uint32_t>& words) {
  WalkedConfigBlock walked;
  const auto fault = [&](const std::string& text) { walked.faults.push_back(text); };
  // Reads past the end yield 0, so the checks on a short or inconsistent image never index outside
  // `words`.
  const auto word = [&](std::size_t at) -> std::int32_t {
    return at < words.size() ? static_cast<std::int32_t>(words[at]) : 0;
  };
  if (words.size() < 40) {
    fault("shorter than the network header");
    return walked;
  }
  if (word(0) != 3 || word(1) != 2 || word(7) != 40) fault("header constants");
  if (static_cast<std::size_t>(word(2)) != words.size()) fault("total_size is not the length");
  const std::int32_t results = word(14);
  if (results < 0 || results > 5) fault("n_results beyond 5");
  // For each unused result slot r, entry words 15+4r to 18+4r and size word 35+r must be zero. For
  // example, n_results 2 checks slots 2, 3 and 4.
  for (std::int32_t r = results; r < 5; ++r) {
    for (int k = 0; k < 4; ++k) {
      if (word(15 + 4 * r + k) != 0) fault("unused result entry not zero");
    }
    if (word(35 + r) != 0) fault("unused result size not zero");
  }
  std::size_t position = 40;
  for (std::int32_t b = 0; b < word(6); ++b) {
    const std::string at = "block " + std::to_string(b) + ": ";
    // The next record's position depends on this block's fields, so the walk cannot continue past
    // a block that runs off the end.
    if (position + 38 > words.size()) {
      fault(at + "runs past the end");
      return walked;
    }
    const auto kind = kKinds.find(word(position));
    if (kind == kKinds.end()) {
      fault(at + "unknown type " + std::to_string(word(position)));
      // With the kind unknown, its record size is unknown too, so no later block can be located.
      return walked;
    }
    const std::uint32_t record_words = kind->second.record_bytes / 4;
    const std::int32_t header_size = word(position + 35);
    const std::int32_t weights_size = word(position + 36);
    // The record is padded to an even number of words. For example, 172 bytes are 43 words, so
    // header_size must be 44; 184 bytes are 46 words and stay 46.
    if (header_size != static_cast<std::int32_t>(record_words + record_words % 2)) {
      fault(at + "header_size");
    }
    if (word(position + 1) != b) fault(at + "index is not the block's place");
    const std::int32_t links = word(position + 34);
    if (links < 0 || links > 32) fault(at + "n_inputs");
    // A negative count is scanned as 0, so all 32 link words must then be zero.
    for (std::int32_t l = std::max(links, 0); l < 32; ++l) {
      if (word(position + 2 + l) != 0) fault(at + "unused input link not zero");
    }
    if (weights_size < 0 || weights_size % 64 != 0) fault(at + "weights_size not a multiple of 64");
    if (!kind->second.weights && weights_size != 0) fault(at + "weights for a kind without");
    for (std::size_t w = position + record_words; w < position + header_size; ++w) {
      if (word(w) != 0) fault(at + "record padding not zero");
    }
    // Weights start right after the padded record, at position + header_size.
    walked.blocks.push_back({word(position), position, position + header_size, weights_size});
    position += static_cast<std::size_t>(header_size) + static_cast<std::size_t>(weights_size);
  }
  if (position != words.size()) fault("blocks do not end where total_size does");
  return walked;
}

}  // namespace kova::qb3340_test
