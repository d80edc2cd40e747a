/*
 * Two checks over the main graph, each throwing on the first fault it finds: declared dimensions
 * outside the int32 range, and names that are read or output but defined nowhere. All names go
 * into one set before any node is checked, so a node that reads a later node's output passes here.
 */
#include "reading/graph_checks.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "reading/model_refusal.h"

namespace {

void CheckDims(const onnx::ValueInfoProto& value) {
  // Values without a tensor shape, and symbolic dims that have no dim_value, have nothing to
  // check.
  if (!value.type().has_tensor_type() || !value.type().tensor_type().has_shape()) return;
  const onnx::TensorShapeProto& shape = value.type().tensor_type().shape();
  for (int axis = 0; axis < shape.dim_size(); ++axis) {
    const onnx::TensorShapeProto::Dimension& dim = shape.dim(axis);
    if (!dim.has_dim_value()) continue;
    // For example, a dim of -1 or 2147483648 is refused, naming its axis and value.
    if (dim.dim_value() < 0 || dim.dim_value() > std::numeric_limits<std::int32_t>::max()) {
      throw model_refusal("Dimension " + std::to_string(axis) + " of '" + value.name() + "' is " +
                          std::to_string(dim.dim_value()) +
                          "; dimensions run from 0 to 2147483647.");
    }
  }
}

}  // namespace

void CheckDeclaredDims(const onnx::GraphProto& graph) {
  for (const auto& value : graph.input()) CheckDims(value);
  for (const auto& value : graph.output()) CheckDims(value);
  for (const auto& value : graph.value_info()) CheckDims(value);
}

void CheckGraphNames(const onnx::GraphProto& graph) {
  std::unordered_set<std::string> known;
  for (const auto& value : graph.input()) known.insert(value.name());
  for (const auto& tensor : graph.initializer()) known.insert(tensor.name());
  // A sparse initializer is known by the name of its values tensor.
  for (const auto& tensor : graph.sparse_initializer()) known.insert(tensor.values().name());
  for (const auto& node : graph.node()) known.insert(node.output().begin(), node.output().end());
  for (const auto& node : graph.node()) {
    for (const std::string& input : node.input()) {
      // An empty name is an optional operand left out.
      if (!input.empty() && !known.contains(input)) {
        throw NodeRefusal(
            graph, node,
            "it reads '" + input + "', which is no graph input, initializer or node output");
      }
    }
  }
  // A graph output has no node to name, so its refusal is a plain model_refusal.
  for (const auto& value : graph.output()) {
    if (!known.contains(value.name())) {
      throw model_refusal("Graph output '" + value.name() +
                          "' is no graph input, initializer or node output.");
    }
  }
}
