// Second translation step: each record's position, output name, plane sizes
// and layer kind.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/operator_params.h"
#include "graph/graph_steps.h"

namespace {

using dims = std::vector<std::int32_t>;

const std::string kNoName;

// d[-k] counted from the end, or 0 where the shape is shorter.
std::int32_t FromEnd(const dims& d, std::size_t k) { return d.size() >= k ? d[d.size() - k] : 0; }

// Gives the element count of the first `count` dims, or 0 when the shape is shorter. The product
// is built in 64 bits and then narrowed, and a count of 0 gives 1.
std::int32_t ProductOfFirst(const dims& d, std::size_t count) {
  if (d.size() < count) return 0;
  std::int64_t product = 1;
  for (std::size_t i = 0; i < count; ++i) product *= d[i];
  return static_cast<std::int32_t>(product);
}

// A record's three size fields, written in place.
struct plane_fields {
  std::int32_t* width;
  std::int32_t* height;
  std::int32_t* channels;
};

// The general rule: the last three dimensions read as channels, height, width.
void GeneralSizes(const dims& d, plane_fields p, bool flat_channels) {
  // For {1, 3, 32, 64} the sizes are width 64, height 32 and channels 3. A flat {1, 10} gives 1 x
  // 1 x 10, while a plain one gives width 10, height 1 and channels 1. Rank 0 writes nothing.
  if (d.size() >= 3) {
    *p.width = FromEnd(d, 1), *p.height = FromEnd(d, 2), *p.channels = FromEnd(d, 3);
  } else if (d.size() == 2 && flat_channels) {
    *p.width = *p.height = 1, *p.channels = d[1];
  } else if (d.size() == 2) {
    *p.width = d[1], *p.height = d[0], *p.channels = 1;
  } else if (d.size() == 1) {
    *p.width = d[0], *p.height = 1, *p.channels = 1;
  }
}

// Resize: as many of width, height, channels as the rank reaches.
void TrailingSizes(const dims& d, plane_fields p) {
  // Unlike GeneralSizes, a low rank leaves the fields it does not reach as they were.
  if (d.size() >= 1) *p.width = FromEnd(d, 1);
  if (d.size() >= 2) *p.height = FromEnd(d, 2);
  if (d.size() >= 3) *p.channels = FromEnd(d, 3);
}

void MulSizes(const dims& d, plane_fields p) {
  // Rank 3 reads as height, width, channels and rank 4 as batch, channels, height, width. Any
  // other rank leaves the fields untouched.
  if (d.size() == 3) *p.channels = d[2], *p.width = d[1], *p.height = d[0];
  if (d.size() == 4) *p.channels = d[1], *p.width = d[3], *p.height = d[2];
}

// Element-wise kinds become their constant form when the second operand is
// a single constant value.
struct constant_form {
  std::string_view op;
  layer_type with_tensor;
  layer_type with_constant;
};

constexpr constant_form kElementWise[] = {
    {"Add", ADD, ADD_CONST},
    {"Sub", SUB, SUB_CONST},
    {"Mul", MUL, MUL_CONST},
    {"Div", TYPE_DIV, DIV_CONST},
};

}  // namespace

std::int32_t CalculateLocalNodes(const graph_lookup& lookup, model_shapes& shapes,
                                 std::vector<onnx_node>& work_nodes, reader_message& message) {
  // Records are handled in work order. The step returns at the first refused ReduceMean, so any
  // later records stay unset.
  for (std::size_t j = 0; j < work_nodes.size(); ++j) {
    onnx_node& record = work_nodes[j];
    const std::int32_t g = lookup.graph_node_indices[j];
    const onnx::NodeProto& node = lookup.graph().node(g);
    const std::string& op = node.op_type();
    const std::string a = node.input_size() > 0 ? node.input(0) : std::string();
    const std::string& y = node.output_size() > 0 ? node.output(0) : kNoName;
    tensor_dims_map m = shapes.node_tensor_dims[g];

    record.index = static_cast<std::int32_t>(j);
    record.output_name = y.c_str();
    // This is set only for names CollectTensorDims listed as network outputs, which leaves out
    // outputs whose dims were already known from value_info, initializers or inputs.
    record.is_graph_output = shapes.network_outputs_by_name.contains(y) ? 1 : 0;

    dims in = m.contains(a) ? m[a] : dims{};
    dims out = m.contains(y) ? m[y] : dims{};
    // Missing output dims copy the input dims; when both are unknown, both take the first output
    // of the first linked record.
    if (out.empty()) {
      if (in.empty()) {
        // Nothing known: take the first output of the first producer.
        const std::int32_t p = record.inputs_number > 0 ? record.inputs[0] : 0;
        const std::int32_t producer_node = lookup.graph_node_indices[p];
        const onnx::NodeProto& producer = lookup.graph().node(producer_node);
        tensor_dims_map& producer_tensors = shapes.node_tensor_dims[producer_node];
        const auto found = producer_tensors.find(producer.output(0));
        in = out = found != producer_tensors.end() ? found->second : dims{};
        m[a] = out;
      } else {
        out = in;
      }
      m[y] = out;
      shapes.node_tensor_dims[g] = m;
    }
    // Gives null when the node has no i-th operand or its dims are not in m; omitted optional
    // operands are never in m, because empty names are not added.
    const auto dims_of_input = [&](int i) -> const dims* {
      if (i >= node.input_size()) return nullptr;
      const auto found = m.find(node.input(i));
      return found == m.end() ? nullptr : &found->second;
    };
    if (op == "Slice") {
      // Counts the starts elements: starts of shape {4} gives 4.
      if (const dims* starts = dims_of_input(1))
        record.slice_starts_number = ProductOfFirst(*starts, starts->size());
    }

    const plane_fields input_plane{&record.input_width, &record.input_height,
                                   &record.input_channels};
    const plane_fields output_plane{&record.output_width, &record.output_height,
                                    &record.output_channels};
    const std::size_t r_in = in.size(), r_out = out.size();
    if (op == "Gemm") {
      // Sized from the weights already.
    } else if (op == "Transpose") {
      TrailingSizes(in, input_plane);
      if (r_out >= 3) {
        // The result is read channels-last.
        record.output_width = FromEnd(out, 2), record.output_height = FromEnd(out, 3);
        record.output_channels = FromEnd(out, 1);
      } else {
        GeneralSizes(out, output_plane, false);
      }
    } else if (op == "MatMul") {
      // Applies only when the second-to-last input dim exceeds 1, that is to a matrix rather than
      // a single row. input_width and output_width then take the channel values the record already
      // holds.
      if (r_in > 1 && FromEnd(in, 2) > 1) {
        record.input_width = record.input_channels;
        record.input_height = FromEnd(in, 2);
        if (r_in > 2) record.input_channels = FromEnd(in, 3);
        if (r_out >= 1) record.output_width = record.output_channels;
        if (r_out > 1) record.output_height = FromEnd(out, 2);
        if (r_out > 2) record.output_channels = FromEnd(out, 3);
      }
    } else if (op == "Mul") {
      MulSizes(in, input_plane);
      MulSizes(out, output_plane);
    } else if (op == "Resize") {
      TrailingSizes(in, input_plane);
      TrailingSizes(out, output_plane);
      // Reset first, so that an absent roi, scales or sizes operand reads as 0.
      record.resize_roi_number = record.resize_scales_number = record.resize_sizes_number = 0;
      std::int32_t* counts[] = {&record.resize_roi_number, &record.resize_scales_number,
                                &record.resize_sizes_number};
      for (int i = 1; i <= 3; ++i) {
        if (const dims* d = dims_of_input(i)) *counts[i - 1] = ProductOfFirst(*d, d->size());
      }
    } else if (op == "LSTM") {
      std::int32_t* counts[] = {&record.lstm_w_number,         &record.lstm_r_number,
                                &record.lstm_b_number,         &record.lstm_sequence_lens_number,
                                &record.lstm_initial_h_number, &record.lstm_initial_c_number,
                                &record.lstm_p_number};
      // Gives how many leading dims each operand's count covers: W and R 3, B 2, sequence_lens 1,
      // initial_h and initial_c 3, P 2. For example, W of shape {1, 16, 8} counts 128.
      constexpr std::size_t kDimsCounted[] = {3, 3, 2, 1, 3, 3, 2};
      for (int i = 1; i <= 7; ++i) {
        *counts[i - 1] = 0;
        // With fewer than three operands, W and R stay at 0, in step with the operands
        // CalculateTensorDims collects for an LSTM.
        if (i <= 2 && node.input_size() < 3) continue;
        if (const dims* d = dims_of_input(i))
          *counts[i - 1] = ProductOfFirst(*d, kDimsCounted[i - 1]);
      }
      // A negative value means no hidden size is known yet; it is taken from R, whose second dim
      // is four times the hidden size, so R {1, 64, 16} gives 16.
      if (record.lstm_hidden_size < 0) {
        const dims* r = dims_of_input(2);
        record.lstm_hidden_size = r != nullptr && r->size() >= 2 ? (*r)[1] >> 2 : 0;
      }
      // These are the dims of network input 0, not of this node's own operand; missing dims read
      // as 0.
      const auto first_input = shapes.network_inputs_by_ordinal.find(0);
      for (std::size_t k = 0; k < 3; ++k) {
        const bool known =
            first_input != shapes.network_inputs_by_ordinal.end() && first_input->second.size() > k;
        record.lstm_input_dims[k] = known ? first_input->second[k] : 0;
        record.lstm_outputs_used[k] = static_cast<int>(k) < node.output_size() &&
                                      !node.output(k).empty() && m.contains(node.output(k));
      }
      // An LSTM tells which of Y, Y_h and Y_c the graph declares, one bit
      // each, so that a back end returns exactly those: declared as they
      // are or past layers the reader drops.
      record.is_graph_output = 0;
      for (int k = 0; k < 3 && k < node.output_size(); ++k) {
        const auto declares = [&](const onnx::ValueInfoProto& output) {
          // An output declaration matches when tracing its name back reaches this LSTM's k-th
          // output.
          return lookup.TraceUnchanged(output.name()) == node.output(k);
        };
        if (!node.output(k).empty() && std::ranges::any_of(lookup.graph().output(), declares))
          record.is_graph_output |= 1 << k;
      }
    } else {
      // Flatten and Concat read a rank-2 shape as channels only.
      const bool flat = op == "Flatten" || op == "Concat";
      GeneralSizes(in, input_plane, flat);
      GeneralSizes(out, output_plane, flat);
    }

    record.keep = 1;
    const operator_params* entry = FindOperator(op);
    // An op missing from the operator table becomes UNKNOWN.
    record.type = entry != nullptr ? entry->kind : UNKNOWN;
    if (const auto form = std::ranges::find(kElementWise, op, &constant_form::op);
        form != std::end(kElementWise)) {
      // A one-value tensor that a layer computes is an operand, not a constant.
      const bool single_constant = record.weights_number == 1 && record.sources_number < 2;
      record.type = single_constant ? form->with_constant : form->with_tensor;
    }
    if (op == "AveragePool") {
      // With padding a plane-sized window still slides: the result is not 1 x 1.
      const bool whole_plane = record.input_width == record.kernel_width &&
                               record.input_height == record.kernel_height && record.pad_top == 0 &&
                               record.pad_left == 0 && record.pad_end == 0;
      record.type = whole_plane ? GLOBALAVERAGEPOOL : AVERAGEPOOL;
    } else if (op == "MatMul") {
      record.type = r_in > 1 && FromEnd(in, 2) > 1 ? MATMUL : DENSE;
      // A single weight overrides both choices.
      if (record.weights_number == 1) record.type = MUL_CONST;
    } else if (op == "ReduceMean" && record.shape_number > 0) {
      // Axes become distances from the last axis; only the last one or the
      // last two map onto a pooling over the plane.
      const std::int32_t n = record.shape_number;
      // The axes are kept as given, for the refusal message.
      const std::vector<std::int32_t> axes(record.shape, record.shape + n);
      for (std::int32_t k = 0; k < n; ++k)
        record.shape[k] = static_cast<std::int32_t>(r_in) - record.shape[k] - 1;
      if ((n == 2 && record.shape[0] == 1 && record.shape[1] == 0) ||
          (n == 1 && record.shape[0] == 0)) {
        record.type = GLOBALAVERAGEPOOL;
      } else {
        record.type = UNKNOWN;
        message.NameRefusedNode(lookup.OriginOfWorkRecord(static_cast<std::int32_t>(j)));
        message.ExplainRefusal(
            "a ReduceMean becomes a global average pooling, over the last "
            "two axes or the last one, and this one averages axes " +
            ValueListText(axes) + " of a rank-" + std::to_string(r_in) + " tensor");
        return READER_INVALID_ARGUMENT;
      }
    }
  }
  return READER_OK;
}
