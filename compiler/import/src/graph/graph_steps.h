#pragma once

// The first two translation steps: declared shapes, one linked work record
// per graph node with its attributes, then each record's plane sizes and
// layer kind.

#include <cstdint>
#include <vector>

#include "onnx_node.h"
#include "state/graph_lookup.h"
#include "state/model_shapes.h"
#include "state/reader_message.h"

// Shapes of every declared tensor, the network inputs and outputs, and
// `network` from them; the initializers' positions into `graph`.
std::int32_t CollectTensorDims(model_shapes& shapes, graph_lookup& graph, network_info& network,
                               reader_message& message);

// One work record per graph node that computes something, linked to the
// records and network inputs it reads; the graph's producer maps.
std::int32_t CreateNodes(const model_shapes& shapes, graph_lookup& graph,
                         std::vector<onnx_node>& work, reader_message& message);

// CollectTensorDims, CreateNodes, then each node's attributes into its
// record and the tensors it reads and writes into its tensor map.
std::int32_t CalculateTensorDims(model_shapes& shapes, graph_lookup& graph,
                                 std::vector<onnx_node>& work, network_info& network,
                                 reader_message& message);

// Each record's position, output name, plane sizes and layer kind.
std::int32_t CalculateLocalNodes(const graph_lookup& graph, model_shapes& shapes,
                                 std::vector<onnx_node>& work, reader_message& message);
