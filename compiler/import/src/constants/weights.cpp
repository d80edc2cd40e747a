// Constant data of one validated record: the fold text first, then the
// operator's constants, then the arrays the reader computes.

#include "graph/weighted_operators.h"
#include "onnx_class.h"

std::int32_t onnx_class::CalculateWeights(std::int32_t row) {
  const onnx::NodeProto& node = GraphNodeOf(validated_to_work[row]);
  const std::string& op = node.op_type();
  if (op.empty()) return READER_MODEL_ERROR;
  std::string fusion_text;
  std::int32_t result = FuseNode(row, fusion_text);
  if (result != READER_OK) return result;

  onnx_node& record = validated_nodes[row];
  if (op == "Sub" || op == "Div" || op == "Pow" || op == "Add" || op == "Mul") {
    result = ReadElementWiseConstants(row, fusion_text);
  } else if (op == "Slice") {
    result = ReadSliceInputs(row);
  } else if (op == "Resize") {
    result = ReadResizeInputs(row);
  } else if (op == "Concat") {
    result = PlaceMatrixConcat(row);
  } else if (op == "LSTM") {
    result = ReadLstmInputs(row);
  } else if (TakesWeights(op) || op == "BatchNormalization") {
    result = ReadLayerWeights(row, fusion_text);
  }
  if (result != READER_OK) return result;
  if (op == "BatchNormalization" && record.type == SCALE) result = FoldStandaloneBatchNorm(row);
  if (result != READER_OK) return result;
  return ExpandScalar(row);
}
