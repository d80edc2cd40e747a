// Checks of the main graph's own declarations that onnx's checker leaves
// out. Each throws model_refusal for the first fault it finds.
#pragma once

#include <onnx/onnx_pb.h>

// Every dimension that a graph input, output or value_info entry
// states lies in 0 .. 2^31 - 1, the range the records hold
// (a larger one would silently lose its high bits).
void CheckDeclaredDims(const onnx::GraphProto& graph);

// Every tensor a node reads and every graph output exists: a graph input,
// an initializer or some node's output. (A tensor written only by a later
// node is left to the checker's word on node order.)
void CheckGraphNames(const onnx::GraphProto& graph);
