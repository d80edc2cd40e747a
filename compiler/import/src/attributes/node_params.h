#pragma once

// The operator gate and the way a node's attributes reach its record.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <string>

#include "onnx_node.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"

// Refuses an operator the reader does not translate (replacing the message
// with the refusal) or renders its attributes into `text`.
std::int32_t GetNodeParams(const onnx::NodeProto& node, const graph_lookup& graph,
                           std::string& text, reader_message& message);

// Writes the record of graph node `graph_node` from its parameter text; a
// layer with weights adds its weights and bias to the node's tensor map.
void ApplyNodeParams(std::int32_t graph_node, const std::string& text, onnx_node& record,
                     const graph_lookup& graph, model_shapes& shapes);
