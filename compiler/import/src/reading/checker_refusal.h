// onnx's checker's refusal of a node, as the reader reports it.
#pragma once

#include <onnx/onnx_pb.h>

#include <string>

#include "reading/model_refusal.h"

// The checker names the main graph's node a fault lies in (the node itself,
// or the one whose subgraph holds it) in a context line after its words:
//
//   Node (act) has input size 2 not in range [min=1, max=1].
//
//   ==> Context: Bad node spec for node. Name: act OpType: Relu
//
// Where that node is one of the main graph, the refusal names it and takes
// the words as its rule; otherwise it keeps the checker's text.
model_refusal CheckerRefusal(const onnx::GraphProto& main_graph, const std::string& text);
