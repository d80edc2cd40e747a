// Reshapes that feed further layers. ONNX reshapes the channel-major order
// of the values; a board keeps a tensor pixel by pixel. A Reshape that leaves
// channels, height and width as they are (only unit dims come or go) moves
// nothing, and neither need one whose every reader takes the values in
// ONNX's order (dense layers, flattens, further reshapes). Any other Reshape
// stays a layer that moves the values into ONNX's order, as the one that ends
// the network does, and a Transpose reading it stays a layer with it.

#include <algorithm>
#include <array>
#include <vector>

#include "onnx_class.h"
#include "passes/transpose_permutation.h"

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

}  // namespace

// The operand as the board holds it: the result of the kept layer that
// writes it (a dense layer's vector is one pixel of channels), else the
// record's own reading of it. A Reshape or Transpose on the way may still be
// kept, so the reading stops there.
onnx_node onnx_class::StoredInput(std::int32_t work_index) const {
  const onnx_node& record = work_nodes[work_index];
  onnx_node stored = record;
  stored.output_channels = record.input_channels;
  stored.output_height = record.input_height;
  stored.output_width = record.input_width;
  if (record.inputs_number == 0) return stored;
  std::int32_t v = record.inputs[0];
  const auto moves_values = [this](std::int32_t k) {
    return work_nodes[k].type == RESHAPE || work_nodes[k].type == TRANSPOSE;
  };
  while (!keep_flags[v] && !moves_values(v) && work_nodes[v].inputs_number > 0)
    v = work_nodes[v].inputs[0];
  return keep_flags[v] ? work_nodes[v] : stored;
}

// Whether a kept layer that reads a record's result, past every dropped
// record, takes the values as the board stores them. Transposes met on the
// way are seen through unless kept: they are listed.
bool onnx_class::ReadInStoredOrder(std::int32_t work_index,
                                   std::vector<std::int32_t>& transposes) const {
  const onnx_node& record = work_nodes[work_index];
  std::vector<std::int32_t> pending(record.outputs, record.outputs + record.outputs_number);
  bool stored_order = false;
  while (!pending.empty()) {
    const std::int32_t c = pending.back();
    pending.pop_back();
    const onnx_node& reader = work_nodes[c];
    if (keep_flags[c]) {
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

// A Transpose of channels, height and width with the batch left in place
// becomes a layer that reads a kept Reshape's result.
bool onnx_class::KeepPlaneTranspose(std::int32_t transpose) {
  const onnx::NodeProto& node = GraphNodeOf(transpose);
  std::vector<std::int64_t> perm =
      TransposePermutation(node, TensorDimsOf(transpose, node.input(0)).size());
  if (perm.size() == 4 && perm[0] == 0) {
    perm.erase(perm.begin());
    for (std::int64_t& axis : perm) --axis;
  }
  constexpr std::array<std::int64_t, 3> kPlaneAxes = {0, 1, 2};
  if (!std::ranges::is_permutation(perm, kPlaneAxes)) return false;
  onnx_node& t = work_nodes[transpose];
  const std::int32_t in[3] = {t.input_channels, t.input_height, t.input_width};
  t.transpose_perm_number = 3;
  std::fill(std::begin(t.transpose_perm), std::end(t.transpose_perm), 0);
  std::copy(perm.begin(), perm.end(), t.transpose_perm);
  t.output_channels = in[perm[0]], t.output_height = in[perm[1]], t.output_width = in[perm[2]];
  keep_flags[transpose] = 1;
  return true;
}

std::int32_t onnx_class::PlaceInnerReshapes() {
  for (std::size_t k = 0; k < work_nodes.size(); ++k)
    PlaceChannelShuffle(static_cast<std::int32_t>(k));

  // Later Reshapes first: an earlier one's readers include them.
  for (auto j = static_cast<std::int32_t>(work_nodes.size()) - 1; j >= 0; --j) {
    const onnx_node& reshape = work_nodes[j];
    if (reshape.type != RESHAPE || (!keep_flags[j] && reshape.outputs_number == 0)) continue;
    if (stored_order_reshapes.contains(j)) continue;
    std::vector<std::int32_t> transposes;
    if (reshape.outputs_number > 0) {
      if (SamePlanes(StoredInput(j), reshape)) continue;
      if (!ReadInStoredOrder(j, transposes)) continue;
    }
    const onnx::NodeProto& node = GraphNodeOf(j);
    bool expressible =
        Planar(TensorDimsOf(j, node.input(0))) && Planar(TensorDimsOf(j, node.output(0)));
    for (const std::int32_t t : transposes) expressible = expressible && KeepPlaneTranspose(t);
    if (!expressible) {
      AppendMessage(kUnsupportedReshape);
      return READER_MODEL_ERROR;
    }
    keep_flags[j] = 1;
  }
  return READER_OK;
}
