#pragma once

#include <onnx/onnx_pb.h>

// Constant nodes may give their value as a number or a list of numbers
// (value_float, value_floats, value_int, value_ints). Every step that reads
// constants looks for the tensor form, so each such value is rewritten into
// the node's tensor attribute "value".
void StoreConstantValuesAsTensors(onnx::GraphProto& graph);
