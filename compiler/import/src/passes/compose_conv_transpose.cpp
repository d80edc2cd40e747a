// The final list handed out through the reader interface.

#include "onnx_class.h"
#include "passes/record_list_passes.h"

std::int32_t onnx_class::ComposeConvTranspose() {
  if (!conv_transpose_present) {
    ComposeFinalList(validated_nodes, final_nodes, final_tags);
    return READER_OK;
  }
  return ComposeConvTransposeList(
      validated_nodes, final_nodes, final_tags,
      [this](std::size_t count) { return AllocateBuffer(count); }, message);
}

// Kept Reshapes become the records that order their values as ONNX does;
// a Reshape that moves values in the board's own order keeps that order.
std::int32_t onnx_class::ExpandReshapes() {
  for (std::size_t p = 0; p < final_nodes.size(); ++p) {
    if (final_nodes[p].type != RESHAPE) continue;
    // The reshapes a transposed convolution became keep their channel count:
    // either order gives them the same values.
    const bool stored_order =
        final_tags[p] >= 0 && stored_order_reshapes.contains(validated_to_work[final_tags[p]]);
    p += ExpandReshape(final_nodes, final_tags, static_cast<std::int32_t>(p), stored_order);
  }
  return READER_OK;
}
