#pragma once

// Tensor shapes as the checked and shape-inferred model declares them, and
// the network inputs and outputs they name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using tensor_dims = std::vector<std::int32_t>;
using tensor_dims_map = std::map<std::string, tensor_dims>;

struct model_shapes {
  // The tensors each graph node reads and writes, by graph node.
  std::map<std::int32_t, tensor_dims_map> node_tensor_dims;
  tensor_dims_map all_tensor_dims;
  std::map<std::int32_t, tensor_dims> network_inputs_by_ordinal;
  std::map<std::int32_t, tensor_dims> network_outputs_by_ordinal;
  tensor_dims_map network_outputs_by_name;
  tensor_dims_map network_inputs_by_name;
  std::map<std::int32_t, tensor_dims> network_info_inputs;
  // Network input names in graph order: a name's position is its ordinal.
  std::vector<std::string> network_input_names;

  // The dims graph node `graph_node` knows for `tensor`; empty when unknown.
  const tensor_dims& DimsAt(std::int32_t graph_node, const std::string& tensor);
  void Clear();
};
