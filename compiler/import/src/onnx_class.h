#pragma once

// The reader object behind an onnx_reader handle. One load at a time: the
// records it hands out point into the parsed model and into buffers it owns,
// valid until the next load or its destruction.
//
// Its state lives in the value types of state/; the translation steps are
// free functions over those (graph/, attributes/, constants/, passes/), and
// the methods here are the entry points that hand each step its values.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "darknet/darknet_model.h"
#include "onnx_node.h"
#include "state/float_arena.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"
#include "state/record_lists.h"

struct darknet_section;

class onnx_class {
 public:
  onnx_class();
  onnx_class(const onnx_class&) = delete;
  onnx_class& operator=(const onnx_class&) = delete;
  ~onnx_class();

  // Parses, checks and shape-infers the model, then translates it.
  std::int32_t LoadEx(const void* bytes, std::uint32_t size);
  // Reads a DarkNet configuration text and its weights into the DarkNet
  // record list (src/darknet).
  std::int32_t LoadDarkNet(const void* cfg, std::uint32_t cfg_size, const void* weights,
                           std::uint32_t weights_size);
  // Completes the record of the section numbered `layer` and appends it to
  // the DarkNet list.
  std::int32_t AddDarkNetNode(darknet_section& section, std::int32_t layer);
  std::int32_t LoadDarkNetWeights(const void* weights, std::uint32_t size);
  std::int32_t GetDarkNetNode(std::int32_t index, onnx_node* node);

  std::int32_t Init();
  std::int32_t FreeBuffers();
  std::int32_t GetNetworkInfo(network_info* info) const;
  std::int32_t GetNodeCount() const;
  std::int32_t GetNode(std::int32_t index, onnx_node* node);
  // Which source node record `index` of the handed-out list comes from, as a
  // refusal names it (refusal_tail.h); "" when it is not known.
  std::string NodeOrigin(std::int32_t index) const;

  const std::string& message_text() const { return message.text; }
  // The node and rule a failed load's text ends with (refusal_tail.h).
  const std::string& refusal_tail() const { return message.refusal_tail; }
  // The first ConvTranspose node the loaded model keeps, as refusals name a
  // node (OnnxNodeOrigin, with its index in the graph); "" when there is
  // none. The final list holds it as the layers it became.
  std::string ReplacedConvTranspose() const;

  // Translation steps. ProcessModel runs them from one table, where a
  // comment shows the whole call tree (src/process_model.cpp).
  std::int32_t ProcessModel();
  std::int32_t CalculateTensorDims();
  std::int32_t CalculateLocalNodes();
  std::int32_t CalculateClipNode();
  std::int32_t MergeNodes();
  std::int32_t ValidateNodes();
  std::int32_t CalculateWeights(std::int32_t row);
  std::int32_t ComposeConvTranspose();

  // Parts of the steps, reachable for tests that need a step on its own.
  std::int32_t CollectTensorDims();
  std::int32_t CreateNodes();
  std::int32_t FindNodeIndex(std::int32_t graph_node) const;
  std::int32_t GetNodeParams(const onnx::NodeProto& node, std::string& text);
  std::int32_t FuseNode(std::int32_t row, std::string& text);
  std::int32_t ReadFloatTensor(const onnx::TensorProto& tensor, const float*& data,
                               std::int32_t& count);
  std::int32_t ReadIntTensor(const onnx::TensorProto& tensor, const void*& data,
                             std::int32_t& count);

  const onnx::ModelProto& parsed_model() const { return model; }
  onnx::ModelProto& parsed_model() { return model; }
  const std::vector<onnx_node>& work_list() const { return lists.work_nodes; }
  const std::vector<onnx_node>& validated_list() const { return lists.validated_nodes; }

 private:
  reader_message message;
  onnx::ModelProto model;
  std::int64_t ir_version = 0;
  std::int64_t opset_version = 0;
  std::string producer_name;
  std::string producer_version;
  std::int32_t graph_node_count = 0;

  model_shapes shapes;
  graph_lookup graph{model};
  record_lists lists;
  float_arena converted_buffers;
  ::network_info network_info{};

  darknet_model darknet;
};
