// A Concat of two-dimensional tensors. Such a tensor lies on a board in one
// of two ways: the vector a dense or flatten layer writes is one pixel of
// many channels; any other matrix lies as the network input it comes from,
// rows of one-channel pixels, and is joined by its rows or its columns.

#include "attributes/operator_params.h"
#include "graph/operand_shape.h"
#include "passes/graph_passes.h"

std::int32_t PlaceMatrixConcat(std::int32_t row, std::vector<onnx_node>& validated,
                               const onnx::NodeProto& node, const model_shapes& shapes,
                               const network_info& network, reader_message& message) {
  const auto result = shapes.all_tensor_dims.find(node.output(0));
  onnx_node& record = validated[row];
  if (result == shapes.all_tensor_dims.end() || result->second.size() != 2 ||
      record.sources_number == 0)
    return READER_OK;

  const auto first = SourceShape(record.sources[0], validated, network);
  if (!first) return READER_OK;
  std::int32_t axis = IntAttribute(node, "axis", 0);
  if (axis < 0) axis += 2;
  if (std::int64_t{first->height} * first->width != 1) {
    record.axis = axis + 1;  // rows 1, columns 2
    return READER_OK;
  }
  // Vectors of channels only join end to end.
  if (axis != 1) {
    message.Append("ERROR: Unsupported model layer Concat.");
    message.ExplainRefusal(
        "the vectors a dense or flatten layer gives join end to end only (axis 1 of the "
        "[1, N] tensors), and this Concat joins them on axis " +
        std::to_string(axis));
    return READER_MODEL_ERROR;
  }
  record.axis = 0;
  return READER_OK;
}
