#pragma once

// Lookups over the parsed graph that the translation steps share: which
// graph node each work record comes from, who writes a tensor, and where a
// constant's values are.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class graph_lookup {
 public:
  explicit graph_lookup(const onnx::ModelProto& model) : model_(&model) {}

  const onnx::GraphProto& graph() const { return model_->graph(); }

  // Work record position of a graph node, or -1 where it made no record.
  std::int32_t FindNodeIndex(std::int32_t graph_node) const;
  std::int32_t GraphNodeIndexOf(std::int32_t work_index) const {
    return graph_node_indices[work_index];
  }
  const onnx::NodeProto& GraphNodeOf(std::int32_t work_index) const;
  // How a refusal names a graph node, by its graph position or by its work
  // record (refusal_tail.h); a node given by reference is found by address.
  std::string OriginOfGraphNode(std::int32_t graph_node) const;
  std::string OriginOfWorkRecord(std::int32_t work_index) const {
    return OriginOfGraphNode(graph_node_indices[work_index]);
  }
  std::string OriginOf(const onnx::NodeProto& node) const;
  // The graph node that writes `tensor` as its first output, or null.
  const onnx::NodeProto* ProducerOf(const std::string& tensor) const;
  const onnx::TensorProto* FindInitializer(const std::string& tensor) const;
  // The tensor attribute of the node writing `tensor`, or null.
  const onnx::TensorProto* FindConstantOutput(const std::string& tensor) const;
  // An initializer of that name, else the tensor of the Constant node
  // writing it.
  const onnx::TensorProto* FindConstantTensor(const std::string& tensor) const;
  // The tensor an operand is before Identity nodes pass it on.
  std::string TraceIdentity(const std::string& tensor) const;
  // The same past Cast nodes too: where a layer's weights are stored.
  std::string TraceWeightName(const std::string& tensor) const;
  // The same past Dropout, Squeeze and Unsqueeze nodes too: the tensor
  // whose values a graph output holds, since the reader drops those kinds.
  std::string TraceUnchanged(const std::string& tensor) const;

  void Clear();

  // Position of the first initializer of each name.
  std::unordered_map<std::string, std::int32_t> initializer_positions;
  // Graph node that writes each tensor as its first output.
  std::map<std::string, std::int32_t> first_output_producers;
  // Graph nodes whose first attribute holds a tensor, by node name in
  // graph order: a node so named can supply an element-wise constant.
  std::unordered_map<std::string, std::vector<std::int32_t>> tensor_nodes_by_name;
  std::vector<std::int32_t> graph_node_indices;        // per work record
  std::vector<std::int32_t> work_index_of_graph_node;  // -1 where no record

 private:
  const onnx::ModelProto* model_;
};
