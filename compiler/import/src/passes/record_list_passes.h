#pragma once

// Passes that need nothing but record lists (onnx_node.h tells what the
// work, validated and final lists hold). Any front end that produces such
// lists can run them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "onnx_node.h"

// The output name of a record that only feeds the next one of a chain.
inline constexpr char kPlaceholderName[] = "dummy";

// Room for float arrays a pass computes, kept as long as the records that
// point into it; null when memory runs out.
using float_buffers = std::function<float*(std::size_t count)>;

// Work indices kept for the validated list: records still kept after the
// merge whose kind a compiler translates, as flags per work record.
std::vector<std::int32_t> KeptRecords(const std::vector<onnx_node>& work);

// Marks the validated records that no other record reads.
void MarkNetworkOutputs(std::vector<onnx_node>& validated);

// The final list as a copy of the validated list, whose positions, links
// and sources it keeps. `tags` gets each final record's validated position.
void ComposeFinalList(const std::vector<onnx_node>& validated,
                      std::vector<onnx_node>& final_records, std::vector<std::int32_t>& tags);

// The validated record a composition refused (-1: none) and the rule it
// breaks, in words with its values (refusal_tail.h).
struct composition_refusal {
  std::int32_t record = -1;
  std::string rule;
};

// The final list with every transposed convolution replaced by layers the
// compilers know (a 2x2 kernel of stride 2 becomes ten records); `tags`
// gets each final record's validated position, -1 for the records a
// replacement adds. A transposed convolution of any other shape fails with
// its text appended to `message` and its record and rule in `refusal`:
// READER_MODEL_ERROR, or READER_NO_MEMORY when `buffers` runs out.
std::int32_t ComposeConvTransposeList(const std::vector<onnx_node>& validated,
                                      std::vector<onnx_node>& final_records,
                                      std::vector<std::int32_t>& tags, const float_buffers& buffers,
                                      std::string& message, composition_refusal& refusal);

// Turns the final-list Reshape at `position` into the records that give
// ONNX's order of its values (or, in stored order, only its new shape);
// added records get tag -1. Returns how many records it inserted.
std::int32_t ExpandReshape(std::vector<onnx_node>& final_records, std::vector<std::int32_t>& tags,
                           std::int32_t position, bool stored_order);

// The last record's channel count is the network's label dimension.
void LabelNetworkResult(std::vector<onnx_node>& final_records);
