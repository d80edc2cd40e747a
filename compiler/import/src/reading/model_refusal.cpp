#include "reading/model_refusal.h"

std::string NodeLabel(const onnx::NodeProto& node) {
  if (!node.name().empty()) return "Node '" + node.name() + "' (" + node.op_type() + ")";
  if (node.output_size() > 0) return node.op_type() + " node writing '" + node.output(0) + "'";
  return node.op_type() + " node";
}
