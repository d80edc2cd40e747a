// The reader object's entry points: each hands a translation step the
// values it works on.

#include "onnx_class.h"

#include <cstring>

#include "attributes/node_params.h"
#include "constants/constant_steps.h"
#include "constants/tensor_data.h"
#include "darknet/darknet_steps.h"
#include "graph/graph_steps.h"
#include "passes/fuse_nodes.h"
#include "passes/graph_passes.h"
#include "reader_messages.h"

// The constructor uses the same reset as a reload, so a new reader and a reset one start alike.
onnx_class::onnx_class() { Init(); }

onnx_class::~onnx_class() { FreeBuffers(); }

// Buffers are freed first. Records handed out from an earlier load point into them, so those
// records are no longer valid after any reset.
std::int32_t onnx_class::Init() {
  FreeBuffers();
  darknet = darknet_model();
  graph_node_count = 0;
  message.ForgetRefusal();
  lists.Clear();
  shapes.Clear();
  graph.Clear();
  return READER_OK;
}

std::int32_t onnx_class::FreeBuffers() {
  converted_buffers.Clear();
  darknet.buffers.clear();
  return READER_OK;
}

// After a DarkNet load the network has one input, the [net] section's.
std::int32_t onnx_class::GetNetworkInfo(::network_info* info) const {
  // Copies the whole structure; `info` must point to writable storage. For DarkNet only the count
  // and the first input are replaced, and other input slots keep their copied values.
  std::memcpy(info, &network_info, sizeof network_info);
  if (darknet.active) {
    info->input_count = 1;
    info->inputs[0] = darknet.input;
  }
  return READER_OK;
}

// Which list is counted depends on darknet.active, and GetNode follows the same choice.
std::int32_t onnx_class::GetNodeCount() const {
  return static_cast<std::int32_t>(darknet.active ? darknet.nodes.size()
                                                  : lists.final_nodes.size());
}

std::int32_t onnx_class::GetNode(std::int32_t index, onnx_node* node) {
  if (darknet.active) return GetDarkNetNode(index, node);
  if (index < 0 || index >= GetNodeCount()) {
    message.Append(kWrongNodeIndex);
    return READER_INVALID_ARGUMENT;
  }
  // A byte copy of the record; any pointers it holds still point into storage the reader owns.
  std::memcpy(node, &lists.final_nodes[index], sizeof(onnx_node));
  return READER_OK;
}

std::string onnx_class::NodeOrigin(std::int32_t index) const {
  if (index < 0 || index >= GetNodeCount()) return "";
  if (darknet.active) return darknet.origins[static_cast<std::size_t>(index)];
  // Records added for a node (a Reshape's expansion, a transposed
  // convolution's parts) follow the record that keeps its position.
  for (std::int32_t p = index; p >= 0; --p) {
    const std::int32_t validated = lists.final_tags[static_cast<std::size_t>(p)];
    if (validated >= 0)
      return graph.OriginOfWorkRecord(lists.validated_to_work[static_cast<std::size_t>(validated)]);
  }
  return "";
}

std::int32_t onnx_class::CalculateTensorDims() {
  return ::CalculateTensorDims(shapes, graph, lists.work_nodes, network_info, message);
}

std::int32_t onnx_class::CollectTensorDims() {
  return ::CollectTensorDims(shapes, graph, network_info, message);
}

std::int32_t onnx_class::CreateNodes() {
  return ::CreateNodes(shapes, graph, lists.work_nodes, message);
}

std::int32_t onnx_class::FindNodeIndex(std::int32_t graph_node) const {
  return graph.FindNodeIndex(graph_node);
}

std::int32_t onnx_class::GetNodeParams(const onnx::NodeProto& node, std::string& text) {
  return ::GetNodeParams(node, graph, text, message);
}

std::int32_t onnx_class::CalculateLocalNodes() {
  return ::CalculateLocalNodes(graph, shapes, lists.work_nodes, message);
}

std::int32_t onnx_class::CalculateClipNode() {
  return ::CalculateClipNode(graph, lists.work_nodes, converted_buffers, message);
}

std::int32_t onnx_class::MergeNodes() { return ::MergeNodes(lists.work_nodes, graph, message); }

std::int32_t onnx_class::ValidateNodes() {
  return ::ValidateNodes(lists, graph, network_info, message);
}

std::int32_t onnx_class::CalculateWeights(std::int32_t row) {
  return ::CalculateWeights(row, lists, graph, shapes, network_info, converted_buffers, message);
}

std::int32_t onnx_class::FuseNode(std::int32_t row, std::string& text) {
  return ::FuseNode(row, lists, graph, text);
}

std::int32_t onnx_class::ComposeConvTranspose() {
  return ::ComposeConvTranspose(lists, graph, converted_buffers, message);
}

std::string onnx_class::ReplacedConvTranspose() const {
  // The flag skips the scan when no transposed convolution was seen. Otherwise the first
  // CONV_TRANSPOSE row of the validated list is named.
  if (!lists.conv_transpose_present) return "";
  for (std::size_t row = 0; row < lists.validated_nodes.size(); ++row) {
    if (lists.validated_nodes[row].type != CONV_TRANSPOSE) continue;
    return graph.OriginOfWorkRecord(lists.validated_to_work[row]);
  }
  return "";
}

std::int32_t onnx_class::ReadFloatTensor(const onnx::TensorProto& tensor, const float*& data,
                                         std::int32_t& count) {
  return ::ReadFloatTensor(tensor, converted_buffers, message, data, count);
}

std::int32_t onnx_class::ReadIntTensor(const onnx::TensorProto& tensor, const void*& data,
                                       std::int32_t& count) {
  return ::ReadIntTensor(tensor, message, data, count);
}

std::int32_t onnx_class::LoadDarkNet(const void* cfg, std::uint32_t cfg_size, const void* weights,
                                     std::uint32_t weights_size) {
  // The reset comes before the flag is set, so it does not clear it. The configuration is read
  // through its size and needs no terminator.
  Init();
  darknet.active = true;
  return ::LoadDarkNet(std::string_view(static_cast<const char*>(cfg), cfg_size), weights,
                       weights_size, darknet, message);
}

std::int32_t onnx_class::AddDarkNetNode(darknet_section& section, std::int32_t layer) {
  return ::AddDarkNetNode(section, layer, darknet, message);
}

std::int32_t onnx_class::LoadDarkNetWeights(const void* weights, std::uint32_t size) {
  return ::LoadDarkNetWeights(weights, size, darknet, message);
}

std::int32_t onnx_class::GetDarkNetNode(std::int32_t index, onnx_node* node) {
  return ::GetDarkNetNode(index, node, darknet, message);
}
