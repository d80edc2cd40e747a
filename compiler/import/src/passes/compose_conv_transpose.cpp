// The final list handed out through the reader interface.

#include <unordered_map>

#include "onnx_class.h"

std::int32_t onnx_class::ComposeConvTranspose() {
  final_nodes.clear();
  final_tags.clear();
  if (conv_transpose_present) {
    // Transposed convolutions are rewritten into layers the compilers know;
    // that rewriting is not built yet.
    AppendMessage("ERROR: ConvTranspose decomposition is not available. decomposeConvTranspose error. ");
    return READER_MODEL_ERROR;
  }
  final_nodes.reserve(validated_nodes.size());
  final_tags.reserve(validated_nodes.size());
  for (const onnx_node& record : validated_nodes) {
    final_tags.push_back(record.index);
    final_nodes.push_back(record);
    final_nodes.back().index = static_cast<std::int32_t>(final_nodes.size() - 1);
  }
  // A tag names the first final record that carries it.
  std::unordered_map<std::int32_t, std::int32_t> position_of_tag;
  for (std::size_t p = 0; p < final_tags.size(); ++p) {
    position_of_tag.try_emplace(final_tags[p], static_cast<std::int32_t>(p));
  }
  const auto position_of = [&position_of_tag](std::int32_t tag) {
    const auto found = position_of_tag.find(tag);
    return found == position_of_tag.end() ? -1 : found->second;
  };
  for (onnx_node& record : final_nodes) {
    for (std::int32_t i = 0; i < record.inputs_number; ++i) record.inputs[i] = position_of(record.inputs[i]);
    for (std::int32_t o = 0; o < record.outputs_number; ++o) record.outputs[o] = position_of(record.outputs[o]);
    // Record sources name producers by final position, in operand order.
    std::int32_t next_input = 0;
    for (std::int32_t s = 0; s < record.sources_number; ++s) {
      if (record.sources[s] >= 0 && next_input < record.inputs_number) record.sources[s] = record.inputs[next_input++];
    }
  }
  for (std::size_t p = 0; p < final_nodes.size(); ++p) {
    if (final_nodes[p].type != RESHAPE) continue;
    const bool stored_order = stored_order_reshapes.contains(validated_to_work[final_tags[p]]);
    p += ExpandReshape(static_cast<std::int32_t>(p), stored_order);
  }
  return READER_OK;
}
