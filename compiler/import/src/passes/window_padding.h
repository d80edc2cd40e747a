#pragma once

#include <onnx/onnx_pb.h>

#include <string>

#include "onnx_node.h"

// Whether a convolution or pooling record describes exactly the windows of
// its graph node (`node`): the windows the record lays out (kernel_axis.h)
// start where the node's do and are as many, and a counted average never
// reaches past the node's padding. Unknown sizes are left to the back ends'
// own checks.
bool WindowsAreExact(const onnx_node& record, const onnx::NodeProto& node);
// Why they are not, in words with the values, for the refusal; empty when
// they are.
std::string WindowRule(const onnx_node& record, const onnx::NodeProto& node);
// Whether the node's own pads attribute pads anything.
bool HasExplicitPadding(const onnx::NodeProto& node);

// The reader's text for a padding a record of this type cannot hold.
const char* UnsupportedPadText(std::int32_t type);

bool HasPadding(const onnx_node& record);
