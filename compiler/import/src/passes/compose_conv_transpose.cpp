// The final list handed out through the reader interface.

#include "onnx_class.h"
#include "passes/record_list_passes.h"

std::int32_t onnx_class::ComposeConvTranspose() {
  final_nodes.clear();
  final_tags.clear();
  if (conv_transpose_present) {
    // Transposed convolutions are rewritten into layers the compilers know;
    // that rewriting is not built yet.
    AppendMessage("ERROR: ConvTranspose decomposition is not available. decomposeConvTranspose error. ");
    return READER_MODEL_ERROR;
  }
  ComposeFinalList(validated_nodes, final_nodes, final_tags);
  return READER_OK;
}

// Kept Reshapes become the records that order their values as ONNX does;
// a Reshape that moves values in the board's own order keeps that order.
std::int32_t onnx_class::ExpandReshapes() {
  for (std::size_t p = 0; p < final_nodes.size(); ++p) {
    if (final_nodes[p].type != RESHAPE) continue;
    const bool stored_order = stored_order_reshapes.contains(validated_to_work[final_tags[p]]);
    p += ExpandReshape(final_nodes, final_tags, static_cast<std::int32_t>(p), stored_order);
  }
  return READER_OK;
}
