// ShuffleNet's channel shuffle kept as three layers in the board's own order.

#include <algorithm>
#include <vector>

#include "passes/graph_passes.h"
#include "passes/transpose_permutation.h"

namespace {

using dims = std::vector<std::int32_t>;

}  // namespace

// The Transpose of ShuffleNet's channel shuffle, between a Reshape that
// splits C channels into g groups and one that joins them again: on the
// board it is a transpose of each pixel's channels read as g x C/g, so both
// Reshapes move values in stored order.
bool PlaceChannelShuffle(std::int32_t transpose, record_lists& lists, const graph_lookup& graph,
                         model_shapes& shapes) {
  const onnx_node& t = lists.work_nodes[transpose];
  if (t.type != TRANSPOSE || t.inputs_number != 1 || t.outputs_number != 1) return false;
  const std::int32_t split = t.inputs[0], join = t.outputs[0];
  if (lists.work_nodes[split].type != RESHAPE || lists.work_nodes[split].outputs_number != 1)
    return false;
  if (lists.work_nodes[join].type != RESHAPE) return false;
  const onnx::NodeProto& t_node = graph.GraphNodeOf(transpose);
  const dims& in = shapes.DimsAt(graph.GraphNodeIndexOf(split), graph.GraphNodeOf(split).input(0));
  const dims& grouped = shapes.DimsAt(graph.GraphNodeIndexOf(transpose), t_node.input(0));
  const dims& joined =
      shapes.DimsAt(graph.GraphNodeIndexOf(join), graph.GraphNodeOf(join).output(0));
  if (in.size() != 4 || in[0] != 1 || joined != in || grouped.size() != 5 || grouped[0] != 1)
    return false;
  const dims expected = {1, grouped[1], grouped[2], in[2], in[3]};
  const std::int64_t groups = grouped[1], per_group = grouped[2];
  if (grouped != expected || groups * per_group != in[1]) return false;
  if (TransposePermutation(t_node, grouped.size()) != std::vector<std::int64_t>{0, 2, 1, 3, 4})
    return false;

  // Pixels as rows, each pixel's channels as g columns of C/g channels.
  const std::int32_t pixels = in[2] * in[3];
  onnx_node& s = lists.work_nodes[split];
  s.output_channels = static_cast<std::int32_t>(per_group);
  s.output_height = pixels;
  s.output_width = static_cast<std::int32_t>(groups);
  onnx_node& swap = lists.work_nodes[transpose];
  swap.input_channels = s.output_channels, swap.input_height = pixels,
  swap.input_width = s.output_width;
  swap.output_channels = s.output_width, swap.output_height = pixels,
  swap.output_width = s.output_channels;
  swap.transpose_perm_number = 3;
  std::fill(std::begin(swap.transpose_perm), std::end(swap.transpose_perm), 0);
  swap.transpose_perm[0] = 2, swap.transpose_perm[1] = 1, swap.transpose_perm[2] = 0;
  onnx_node& j = lists.work_nodes[join];
  j.input_channels = swap.output_channels, j.input_height = pixels,
  j.input_width = swap.output_width;
  for (const std::int32_t k : {split, transpose, join}) lists.keep_flags[k] = 1;
  lists.stored_order_reshapes.insert(split);
  lists.stored_order_reshapes.insert(join);
  return true;
}
