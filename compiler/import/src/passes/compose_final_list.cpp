#include "passes/record_list_passes.h"

void ComposeFinalList(const std::vector<onnx_node>& validated,
                      std::vector<onnx_node>& final_records, std::vector<std::int32_t>& tags) {
  // Until a Reshape expands, a record's final position is its validated
  // one, so its links and sources carry over as they are.
  final_records = validated;
  tags.resize(validated.size());
  for (std::size_t p = 0; p < validated.size(); ++p) {
    tags[p] = validated[p].index;
    final_records[p].index = static_cast<std::int32_t>(p);
  }
}
