#pragma once

// Passes that need nothing but record lists (onnx_node.h tells what the
// work, validated and final lists hold). Any front end that produces such
// lists can run them.

#include <cstdint>
#include <vector>

#include "onnx_node.h"

// Work indices kept for the validated list: records still kept after the
// merge whose kind a compiler translates, as flags per work record.
std::vector<std::int32_t> KeptRecords(const std::vector<onnx_node>& work);

// Marks the validated records that no other record reads.
void MarkNetworkOutputs(std::vector<onnx_node>& validated);

// The final list as a copy of the validated list, whose positions, links
// and sources it keeps. `tags` gets each final record's validated position.
void ComposeFinalList(const std::vector<onnx_node>& validated, std::vector<onnx_node>& final_records,
                      std::vector<std::int32_t>& tags);

// Turns the final-list Reshape at `position` into the records that give
// ONNX's order of its values (or, in stored order, only its new shape);
// added records get tag -1. Returns how many records it inserted.
std::int32_t ExpandReshape(std::vector<onnx_node>& final_records, std::vector<std::int32_t>& tags,
                           std::int32_t position, bool stored_order);

// The last record's channel count is the network's label dimension.
void LabelNetworkResult(std::vector<onnx_node>& final_records);
