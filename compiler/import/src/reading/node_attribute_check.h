// Attributes that onnx's shape inference trusts and would crash on.
#pragma once

#include <onnx/onnx_pb.h>

// Throws model_refusal for the first node, in any graph or function of the
// model, whose window attributes (kernel_shape, strides, dilations, pads,
// output_padding, group, auto_pad of Conv, ConvTranspose and the pools)
// or Transpose perm are out of range: onnx 1.12 divides by a zero stride.
void CheckNodeAttributes(const onnx::ModelProto& model);
