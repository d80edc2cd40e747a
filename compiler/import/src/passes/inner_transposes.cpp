// Transposes that feed further layers. Every reader takes its operand as the
// board stores it, so a Transpose that moves values stays a layer that moves
// them; one that leaves every axis in place moves nothing. A record has no
// batch axis, so a Transpose that moves it is refused.

#include <numeric>
#include <vector>

#include "onnx_class.h"
#include "passes/transpose_permutation.h"

std::int32_t onnx_class::PlaceInnerTransposes() {
  for (std::size_t j = 0; j < work_nodes.size(); ++j) {
    const auto transpose = static_cast<std::int32_t>(j);
    const onnx_node& record = work_nodes[j];
    if (record.type != TRANSPOSE || keep_flags[j] || record.outputs_number == 0) continue;
    // A Transpose of a constant is read where its readers take weights.
    if (record.inputs_number == 0 && record.network_inputs_number == 0) continue;
    const onnx::NodeProto& node = GraphNodeOf(transpose);
    const std::vector<std::int64_t> perm =
        TransposePermutation(node, TensorDimsOf(transpose, node.input(0)).size());
    std::vector<std::int64_t> identity(perm.size());
    std::iota(identity.begin(), identity.end(), 0);
    if (perm == identity) continue;
    if (!KeepPlaneTranspose(transpose)) {
      AppendMessage("ERROR: Unsupported model layer Transpose.");
      return READER_MODEL_ERROR;
    }
  }
  return READER_OK;
}
