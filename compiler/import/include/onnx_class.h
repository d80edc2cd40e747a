#pragma once

// The reader object behind an onnx_reader handle. One load at a time: the
// records it hands out point into the parsed model and into buffers it owns,
// valid until the next load or its destruction.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "onnx_node.h"

class onnx_class {
 public:
  onnx_class();
  onnx_class(const onnx_class&) = delete;
  onnx_class& operator=(const onnx_class&) = delete;
  ~onnx_class();

  // Parses, checks and shape-infers the model, then translates it.
  std::int32_t LoadEx(const void* bytes, std::uint32_t size);
  std::int32_t LoadDarkNet(const void* cfg, std::uint32_t cfg_size, const void* weights,
                           std::uint32_t weights_size);

  std::int32_t Init();
  std::int32_t FreeBuffers();
  std::int32_t GetNetworkInfo(network_info* info) const;
  std::int32_t GetNodeCount() const;
  std::int32_t GetNode(std::int32_t index, onnx_node* node);

  const std::string& message_text() const { return message; }

  // Translation steps, in the order a load runs them.
  std::int32_t ProcessModel();

 private:
  std::string message;
  onnx::ModelProto model;
  std::int64_t ir_version = 0;
  std::int64_t opset_version = 0;
  std::string producer_name;
  std::string producer_version;

  std::vector<onnx_node> work_nodes;
  std::vector<onnx_node> validated_nodes;
  std::vector<onnx_node> final_nodes;
  std::int32_t graph_node_count = 0;

  ::network_info network_info{};
  std::string placeholder_name = "dummy";

  bool darknet_mode = false;
};
