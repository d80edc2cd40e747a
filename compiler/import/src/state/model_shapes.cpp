/*
 * Looks up the dims a graph node knows for a tensor, and resets every shape table together.
 */
#include "state/model_shapes.h"

const tensor_dims& model_shapes::DimsAt(std::int32_t graph_node, const std::string& tensor) {
  static const tensor_dims kUnknown;
  // operator[] adds an empty map for a node not seen before, so this lookup changes the object and
  // cannot be const.
  tensor_dims_map& known = node_tensor_dims[graph_node];
  const auto found = known.find(tensor);
  return found == known.end() ? kUnknown : found->second;
}

void model_shapes::Clear() { *this = model_shapes(); }
