// The final list handed out through the reader interface.

#include "passes/graph_passes.h"
#include "passes/record_list_passes.h"

std::int32_t ComposeConvTranspose(record_lists& lists, const graph_lookup& graph,
                                  float_arena& buffers, reader_message& message) {
  if (!lists.conv_transpose_present) {
    ComposeFinalList(lists.validated_nodes, lists.final_nodes, lists.final_tags);
    return READER_OK;
  }
  composition_refusal refusal;
  const std::int32_t result = ComposeConvTransposeList(
      lists.validated_nodes, lists.final_nodes, lists.final_tags,
      [&buffers](std::size_t count) { return buffers.Allocate(count); }, message.text, refusal);
  if (result != READER_OK && refusal.record >= 0) {
    message.NameRefusedNode(graph.OriginOfWorkRecord(lists.validated_to_work[refusal.record]));
    message.ExplainRefusal(refusal.rule);
  }
  return result;
}

// Kept Reshapes become the records that order their values as ONNX does;
// a Reshape that moves values in the board's own order keeps that order.
void ExpandReshapes(record_lists& lists) {
  for (std::size_t p = 0; p < lists.final_nodes.size(); ++p) {
    if (lists.final_nodes[p].type != RESHAPE) continue;
    // The reshapes a transposed convolution became keep their channel count:
    // either order gives them the same values.
    const bool stored_order =
        lists.final_tags[p] >= 0 &&
        lists.stored_order_reshapes.contains(lists.validated_to_work[lists.final_tags[p]]);
    p += ExpandReshape(lists.final_nodes, lists.final_tags, static_cast<std::int32_t>(p),
                       stored_order);
  }
}
