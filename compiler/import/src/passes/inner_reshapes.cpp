// Reshapes that feed further layers. ONNX reshapes the channel-major order
// of the values; a board keeps a tensor pixel by pixel. A Reshape that leaves
// channels, height and width as they are (only unit dims come or go) moves
// nothing, and neither need one whose every reader takes the values in
// ONNX's order (dense layers, flattens, further reshapes). Any other Reshape
// stays a layer that moves the values into ONNX's order, as the one that ends
// the network does, and a Transpose reading it stays a layer with it.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "passes/graph_passes.h"
#include "passes/transpose_permutation.h"
#include "refusal_tail.h"

namespace {

using dims = std::vector<std::int32_t>;

constexpr char kUnsupportedReshape[] = "ERROR: Unsupported model layer Reshape.";

// Batch 1 and at most channels, height and width besides unit dims: a shape
// a record holds. Unknown shapes are taken as they come.
bool Planar(const dims& d) {
  const std::size_t outer = d.size() > 3 ? d.size() - 3 : 0;
  return std::all_of(d.begin(), d.begin() + outer, [](std::int32_t v) { return v == 1; });
}

bool SamePlanes(const onnx_node& stored, const onnx_node& reshape) {
  return stored.output_channels == reshape.output_channels &&
         stored.output_height == reshape.output_height &&
         stored.output_width == reshape.output_width;
}

// The operand as the board holds it: the result of the kept layer that
// writes it (a dense layer's vector is one pixel of channels), else the
// record's own reading of it. A Reshape or Transpose on the way may still be
// kept, so the reading stops there.
onnx_node StoredInput(std::int32_t work_index, const record_lists& lists) {
  const onnx_node& record = lists.work_nodes[work_index];
  onnx_node stored = record;
  stored.output_channels = record.input_channels;
  stored.output_height = record.input_height;
  stored.output_width = record.input_width;
  if (record.inputs_number == 0) return stored;
  std::int32_t v = record.inputs[0];
  const auto moves_values = [&lists](std::int32_t k) {
    return lists.work_nodes[k].type == RESHAPE || lists.work_nodes[k].type == TRANSPOSE;
  };
  while (!lists.keep_flags[v] && !moves_values(v) && lists.work_nodes[v].inputs_number > 0)
    v = lists.work_nodes[v].inputs[0];
  return lists.keep_flags[v] ? lists.work_nodes[v] : stored;
}

// Whether a kept layer that reads a record's result, past every dropped
// record, takes the values as the board stores them. Transposes met on the
// way are seen through unless kept: they are listed.
bool ReadInStoredOrder(std::int32_t work_index, const record_lists& lists,
                       std::vector<std::int32_t>& transposes) {
  const onnx_node& record = lists.work_nodes[work_index];
  std::vector<std::int32_t> pending(record.outputs, record.outputs + record.outputs_number);
  bool stored_order = false;
  while (!pending.empty()) {
    const std::int32_t c = pending.back();
    pending.pop_back();
    const onnx_node& reader = lists.work_nodes[c];
    if (lists.keep_flags[c]) {
      stored_order = stored_order ||
                     !(reader.type == DENSE || reader.type == FLATTEN || reader.type == RESHAPE);
    } else if (reader.type == TRANSPOSE) {
      transposes.push_back(c);
      stored_order = true;
    } else {
      pending.insert(pending.end(), reader.outputs, reader.outputs + reader.outputs_number);
    }
  }
  return stored_order;
}

}  // namespace

std::string PlaneTransposeRule(std::int32_t transpose, const graph_lookup& graph,
                               model_shapes& shapes) {
  const onnx::NodeProto& node = graph.GraphNodeOf(transpose);
  const std::vector<std::int64_t> perm = TransposePermutation(
      node, shapes.DimsAt(graph.GraphNodeIndexOf(transpose), node.input(0)).size());
  return "Transpose perm " + ValueListText(perm) +
         ": a layer has no batch axis, so the kit keeps permutations of channels, height and "
         "width only, a batch axis left first ([0, ...])";
}

// A Transpose of channels, height and width with the batch left in place
// becomes a layer that reads a kept Reshape's result.
bool KeepPlaneTranspose(std::int32_t transpose, record_lists& lists, const graph_lookup& graph,
                        model_shapes& shapes) {
  const onnx::NodeProto& node = graph.GraphNodeOf(transpose);
  std::vector<std::int64_t> perm = TransposePermutation(
      node, shapes.DimsAt(graph.GraphNodeIndexOf(transpose), node.input(0)).size());
  if (perm.size() == 4 && perm[0] == 0) {
    perm.erase(perm.begin());
    for (std::int64_t& axis : perm) --axis;
  }
  constexpr std::array<std::int64_t, 3> kPlaneAxes = {0, 1, 2};
  if (!std::ranges::is_permutation(perm, kPlaneAxes)) return false;
  onnx_node& t = lists.work_nodes[transpose];
  const std::int32_t in[3] = {t.input_channels, t.input_height, t.input_width};
  t.transpose_perm_number = 3;
  std::fill(std::begin(t.transpose_perm), std::end(t.transpose_perm), 0);
  std::copy(perm.begin(), perm.end(), t.transpose_perm);
  t.output_channels = in[perm[0]], t.output_height = in[perm[1]], t.output_width = in[perm[2]];
  lists.keep_flags[transpose] = 1;
  return true;
}

std::int32_t PlaceInnerReshapes(record_lists& lists, const graph_lookup& graph,
                                model_shapes& shapes, reader_message& message) {
  for (std::size_t k = 0; k < lists.work_nodes.size(); ++k)
    PlaceChannelShuffle(static_cast<std::int32_t>(k), lists, graph, shapes);

  // Later Reshapes first: an earlier one's readers include them.
  for (auto j = static_cast<std::int32_t>(lists.work_nodes.size()) - 1; j >= 0; --j) {
    const onnx_node& reshape = lists.work_nodes[j];
    if (reshape.type != RESHAPE || (!lists.keep_flags[j] && reshape.outputs_number == 0)) continue;
    if (lists.stored_order_reshapes.contains(j)) continue;
    std::vector<std::int32_t> transposes;
    if (reshape.outputs_number > 0) {
      if (SamePlanes(StoredInput(j, lists), reshape)) continue;
      if (!ReadInStoredOrder(j, lists, transposes)) continue;
    }
    const onnx::NodeProto& node = graph.GraphNodeOf(j);
    const dims& in = shapes.DimsAt(graph.GraphNodeIndexOf(j), node.input(0));
    const dims& out = shapes.DimsAt(graph.GraphNodeIndexOf(j), node.output(0));
    std::string rule;
    if (!Planar(in) || !Planar(out)) {
      rule = "Reshape of " + ValueListText(in) + " to " + ValueListText(out) +
             ": a layer holds a batch of 1 and channels, height and width, so every axis "
             "before the last three must be 1";
    }
    for (const std::int32_t t : transposes) {
      if (rule.empty() && !KeepPlaneTranspose(t, lists, graph, shapes))
        rule = "the Transpose " + graph.OriginOfWorkRecord(t) + " reads it; " +
               PlaneTransposeRule(t, graph, shapes);
    }
    if (!rule.empty()) {
      message.Append(kUnsupportedReshape);
      message.NameRefusedNode(graph.OriginOfWorkRecord(j));
      message.ExplainRefusal(rule);
      return READER_MODEL_ERROR;
    }
    lists.keep_flags[j] = 1;
  }
  return READER_OK;
}
