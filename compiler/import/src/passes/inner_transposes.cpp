// Transposes that feed further layers. Every reader takes its operand as the
// board stores it, so a Transpose that moves values stays a layer that moves
// them; one that leaves every axis in place moves nothing. A record has no
// batch axis, so a Transpose that moves it is refused.

#include <numeric>
#include <vector>

#include "passes/graph_passes.h"
#include "passes/transpose_permutation.h"

std::int32_t PlaceInnerTransposes(record_lists& lists, const graph_lookup& graph,
                                  model_shapes& shapes, reader_message& message) {
  for (std::size_t j = 0; j < lists.work_nodes.size(); ++j) {
    const auto transpose = static_cast<std::int32_t>(j);
    const onnx_node& record = lists.work_nodes[j];
    if (record.type != TRANSPOSE || lists.keep_flags[j] || record.outputs_number == 0) continue;
    // A Transpose of a constant is read where its readers take weights.
    if (record.inputs_number == 0 && record.network_inputs_number == 0) continue;
    const onnx::NodeProto& node = graph.GraphNodeOf(transpose);
    const std::vector<std::int64_t> perm = TransposePermutation(
        node, shapes.DimsAt(graph.GraphNodeIndexOf(transpose), node.input(0)).size());
    std::vector<std::int64_t> identity(perm.size());
    std::iota(identity.begin(), identity.end(), 0);
    if (perm == identity) continue;
    if (!KeepPlaneTranspose(transpose, lists, graph, shapes)) {
      message.Append("ERROR: Unsupported model layer Transpose.");
      message.NameRefusedNode(graph.OriginOfWorkRecord(transpose));
      message.ExplainRefusal(PlaneTransposeRule(transpose, graph, shapes));
      return READER_MODEL_ERROR;
    }
  }
  return READER_OK;
}
