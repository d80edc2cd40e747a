// Visits every graph and node of a model, nested ones included, as onnx's
// checker and shape inference do.
#pragma once

#include <onnx/onnx_pb.h>

#include <functional>

// visit_graph sees the main graph and every graph held by a node attribute;
// visit_node every node of those graphs and of the model's local functions.
void WalkModel(const onnx::ModelProto& model,
               const std::function<void(const onnx::GraphProto&)>& visit_graph,
               const std::function<void(const onnx::NodeProto&)>& visit_node);
