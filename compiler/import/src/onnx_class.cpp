#include "onnx_class.h"

#include <cstring>
#include <limits>
#include <new>

#include "reader_messages.h"

onnx_class::onnx_class() { Init(); }

onnx_class::~onnx_class() { FreeBuffers(); }

std::int32_t onnx_class::Init() {
  FreeBuffers();
  darknet_mode = false;
  darknet_nodes.clear();
  darknet_input = {};
  darknet_classes = darknet_boxes = darknet_regions = darknet_yolos = 0;
  graph_node_count = 0;
  work_nodes.clear();
  validated_nodes.clear();
  final_nodes.clear();
  node_tensor_dims.clear();
  all_tensor_dims.clear();
  network_inputs_by_ordinal.clear();
  network_outputs_by_ordinal.clear();
  network_outputs_by_name.clear();
  network_inputs_by_name.clear();
  network_info_inputs.clear();
  network_input_names.clear();
  first_output_producers.clear();
  initializer_positions.clear();
  tensor_nodes_by_name.clear();
  graph_node_indices.clear();
  work_index_of_graph_node.clear();
  keep_flags.clear();
  validated_to_work.clear();
  final_tags.clear();
  stored_order_reshapes.clear();
  conv_transpose_present = false;
  return READER_OK;
}

std::int32_t onnx_class::FreeBuffers() {
  converted_buffers.clear();
  darknet_buffers.clear();
  return READER_OK;
}

float* onnx_class::AllocateBuffer(std::size_t count) {
  std::unique_ptr<float[]> buffer(new (std::nothrow) float[count == 0 ? 1 : count]);
  float* data = buffer.get();
  if (data != nullptr) converted_buffers.push_back(std::move(buffer));
  return data;
}

// After a DarkNet load the network has one input, the [net] section's.
std::int32_t onnx_class::GetNetworkInfo(::network_info* info) const {
  std::memcpy(info, &network_info, sizeof network_info);
  if (darknet_mode) {
    info->input_count = 1;
    info->inputs[0] = darknet_input;
  }
  return READER_OK;
}

std::int32_t onnx_class::GetNodeCount() const {
  return static_cast<std::int32_t>(darknet_mode ? darknet_nodes.size() : final_nodes.size());
}

std::int32_t onnx_class::GetNode(std::int32_t index, onnx_node* node) {
  if (darknet_mode) return GetDarkNetNode(index, node);
  if (index < 0 || index >= GetNodeCount()) {
    message += kWrongNodeIndex;
    return READER_INVALID_ARGUMENT;
  }
  std::memcpy(node, &final_nodes[index], sizeof(onnx_node));
  return READER_OK;
}
