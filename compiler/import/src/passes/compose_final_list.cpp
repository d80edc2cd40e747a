#include <unordered_map>

#include "passes/record_list_passes.h"

void ComposeFinalList(const std::vector<onnx_node>& validated, std::vector<onnx_node>& final_records,
                      std::vector<std::int32_t>& tags) {
  final_records.clear();
  tags.clear();
  final_records.reserve(validated.size());
  tags.reserve(validated.size());
  for (const onnx_node& record : validated) {
    tags.push_back(record.index);
    final_records.push_back(record);
    final_records.back().index = static_cast<std::int32_t>(final_records.size() - 1);
  }
  // A tag names the first final record that carries it.
  std::unordered_map<std::int32_t, std::int32_t> position_of_tag;
  for (std::size_t p = 0; p < tags.size(); ++p) {
    position_of_tag.try_emplace(tags[p], static_cast<std::int32_t>(p));
  }
  const auto position_of = [&position_of_tag](std::int32_t tag) {
    const auto found = position_of_tag.find(tag);
    return found == position_of_tag.end() ? -1 : found->second;
  };
  for (onnx_node& record : final_records) {
    for (std::int32_t i = 0; i < record.inputs_number; ++i) record.inputs[i] = position_of(record.inputs[i]);
    for (std::int32_t o = 0; o < record.outputs_number; ++o) record.outputs[o] = position_of(record.outputs[o]);
    // Record sources name producers by final position, in operand order.
    std::int32_t next_input = 0;
    for (std::int32_t s = 0; s < record.sources_number; ++s) {
      if (record.sources[s] >= 0 && next_input < record.inputs_number) record.sources[s] = record.inputs[next_input++];
    }
  }
}
