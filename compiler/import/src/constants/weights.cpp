// Constant data of one validated record: the fold text first, then the
// operator's constants, then the arrays the reader computes.

#include "constants/constant_steps.h"
#include "constants/record_constants.h"
#include "graph/weighted_operators.h"
#include "passes/fuse_nodes.h"
#include "passes/graph_passes.h"

// Runs in a fixed order. FuseNode comes first because its fusion text feeds the element-wise and
// layer-weight readers. Then comes the operator's own reader, then the standalone batch-norm fold,
// then ExpandScalar, which work on fields the earlier steps filled.
std::int32_t CalculateWeights(std::int32_t row, record_lists& lists, const graph_lookup& graph,
                              model_shapes& shapes, const network_info& network,
                              float_arena& buffers, reader_message& message) {
  const std::int32_t work_index = lists.validated_to_work[row];
  const onnx::NodeProto& node = graph.GraphNodeOf(work_index);
  const std::string& op = node.op_type();
  // A node with no operator type is refused without naming any node.
  if (op.empty()) return READER_MODEL_ERROR;
  // Every refusal of this step concerns the record's node.
  const auto refused = [&](std::int32_t result) {
    message.NameRefusedNode(graph.OriginOfWorkRecord(work_index));
    return result;
  };
  std::string fusion_text;
  std::int32_t result = FuseNode(row, lists, graph, fusion_text);
  if (result != READER_OK) return refused(result);

  onnx_node& record = lists.validated_nodes[row];
  const record_constants r{record, node, graph, buffers, message};
  // Operators that match none of these branches keep FuseNode's READER_OK and go straight to the
  // later steps.
  if (op == "Sub" || op == "Div" || op == "Pow" || op == "Add" || op == "Mul") {
    result = ReadElementWiseConstants(r, fusion_text,
                                      shapes.node_tensor_dims[graph.GraphNodeIndexOf(work_index)]);
  } else if (op == "Slice") {
    result = ReadSliceInputs(r, shapes.all_tensor_dims);
  } else if (op == "Resize") {
    result = ReadResizeInputs(r);
  } else if (op == "Concat") {
    result = PlaceMatrixConcat(row, lists.validated_nodes, node, shapes, network, message);
  } else if (op == "LSTM") {
    result = ReadLstmInputs(r);
  } else if (TakesWeights(op) || op == "BatchNormalization") {
    result = ReadLayerWeights(r, fusion_text);
  }
  if (result != READER_OK) return refused(result);
  // Only a BatchNormalization still a SCALE record, one that no earlier layer absorbed, has its
  // per-channel scale and shift computed here.
  if (op == "BatchNormalization" && record.type == SCALE) result = FoldStandaloneBatchNorm(r);
  if (result == READER_OK) result = ExpandScalar(r);
  return result == READER_OK ? result : refused(result);
}
