#include "onnx_class.h"

#include <cstring>
#include <limits>

namespace {

constexpr char kWrongNodeIndex[] = "Wrong node index.";

}  // namespace

onnx_class::onnx_class() { Init(); }

onnx_class::~onnx_class() { FreeBuffers(); }

std::int32_t onnx_class::Init() {
  FreeBuffers();
  darknet_mode = false;
  graph_node_count = 0;
  work_nodes.clear();
  validated_nodes.clear();
  final_nodes.clear();
  return READER_OK;
}

std::int32_t onnx_class::FreeBuffers() { return READER_OK; }

std::int32_t onnx_class::GetNetworkInfo(::network_info* info) const {
  std::memcpy(info, &network_info, sizeof network_info);
  return READER_OK;
}

std::int32_t onnx_class::GetNodeCount() const {
  return static_cast<std::int32_t>(final_nodes.size());
}

std::int32_t onnx_class::GetNode(std::int32_t index, onnx_node* node) {
  if (index < 0 || index >= GetNodeCount()) {
    message += kWrongNodeIndex;
    return READER_INVALID_ARGUMENT;
  }
  std::memcpy(node, &final_nodes[index], sizeof(onnx_node));
  return READER_OK;
}

std::int32_t onnx_class::LoadDarkNet(const void*, std::uint32_t, const void*, std::uint32_t) {
  Init();
  message += "ERROR: DarkNet import is not available.";
  return READER_MODEL_ERROR;
}
