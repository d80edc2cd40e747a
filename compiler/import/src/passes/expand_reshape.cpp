// A Reshape kept as a layer. ONNX reads the values channel by channel, row
// by row; a board keeps a tensor pixel by pixel, the channels innermost, and
// its reshape keeps that order. The two orders agree for a tensor of one
// channel or of one pixel; otherwise the reshape runs between a transpose
// into channel-major order and one back.

#include <algorithm>
#include <array>
#include <vector>

#include "passes/record_list_passes.h"

namespace {

struct plane_shape {
  std::int32_t channels, height, width;
};

bool StoredChannelMajor(const plane_shape& shape) {
  return shape.channels == 1 || std::int64_t{shape.height} * shape.width == 1;
}

void SetOutputShape(onnx_node& record, const plane_shape& shape) {
  record.output_channels = shape.channels;
  record.output_height = shape.height;
  record.output_width = shape.width;
}

// Output axis k (channels, height, width) takes input axis perm[k].
onnx_node Transposed(const onnx_node& reshape, const std::array<std::int32_t, 3>& perm,
                     const plane_shape& result) {
  onnx_node record = reshape;
  record.type = TRANSPOSE;
  record.shape_number = 0;
  std::fill(std::begin(record.shape), std::end(record.shape), 0);
  record.transpose_perm_number = 3;
  std::copy(perm.begin(), perm.end(), record.transpose_perm);
  SetOutputShape(record, result);
  return record;
}

}  // namespace

std::int32_t ExpandReshape(std::vector<onnx_node>& final_records, std::vector<std::int32_t>& tags,
                           std::int32_t position, bool stored_order) {
  const onnx_node reshape = final_records[position];
  plane_shape input{reshape.input_channels, reshape.input_height, reshape.input_width};
  if (reshape.inputs_number > 0 && reshape.inputs[0] >= 0) {
    const onnx_node& producer = final_records[reshape.inputs[0]];
    input = {producer.output_channels, producer.output_height, producer.output_width};
  }
  const plane_shape result{reshape.output_channels, reshape.output_height, reshape.output_width};

  // With the channels as they were, pixel-major order is ONNX's order of
  // the pixels: the values stay where they are.
  stored_order = stored_order || input.channels == result.channels;
  std::vector<onnx_node> chain;
  if (!stored_order && !StoredChannelMajor(input)) {
    chain.push_back(Transposed(reshape, {2, 0, 1}, {input.width, input.channels, input.height}));
  }
  const bool reorder_result = !stored_order && !StoredChannelMajor(result);
  const plane_shape target =
      reorder_result ? plane_shape{result.width, result.channels, result.height} : result;
  onnx_node& reshaped = chain.emplace_back(reshape);
  reshaped.shape_number = 3;
  reshaped.shape[0] = target.channels;
  reshaped.shape[1] = target.height;
  reshaped.shape[2] = target.width;
  SetOutputShape(reshaped, target);
  if (reorder_result) chain.push_back(Transposed(reshape, {1, 2, 0}, result));

  const auto added = static_cast<std::int32_t>(chain.size()) - 1;
  // Records after the Reshape move down by the records it adds; its readers
  // read the last of them.
  const auto shift = [&](std::int32_t* links, std::int32_t number, std::int32_t first_moved) {
    for (std::int32_t* link = links; link != links + number; ++link)
      *link += *link >= first_moved ? added : 0;
  };
  for (onnx_node& record : final_records) {
    shift(record.inputs, record.inputs_number, position);
    shift(record.sources, record.sources_number, position);
    shift(record.outputs, record.outputs_number, position + 1);
  }
  shift(chain.back().outputs, chain.back().outputs_number, position + 1);
  // Each link of the chain feeds the next; the last one takes the Reshape's
  // readers, or ends the network.
  for (std::int32_t k = 0; k <= added; ++k) {
    onnx_node& record = chain[k];
    if (k > 0) {
      const onnx_node& previous = chain[k - 1];
      record.inputs_number = record.sources_number = 1;
      record.inputs[0] = record.sources[0] = position + k - 1;
      record.network_inputs_number = 0;
      record.input_channels = previous.output_channels;
      record.input_height = previous.output_height;
      record.input_width = previous.output_width;
    }
    if (k < added) {
      record.outputs_number = 1;
      record.outputs[0] = position + k + 1;
      record.is_output = record.is_graph_output = 0;
      record.output_name = kPlaceholderName;
    }
  }
  final_records[position] = chain[0];
  final_records.insert(final_records.begin() + position + 1, chain.begin() + 1, chain.end());
  tags.insert(tags.begin() + position + 1, added, -1);
  for (std::size_t p = 0; p < final_records.size(); ++p)
    final_records[p].index = static_cast<std::int32_t>(p);
  return added;
}
