#pragma once

#include "onnx_node.h"

// Negative Slice bounds count from the end of their axis; bounds stay within
// the axis. Applies to the axes the record cuts.
void NormaliseSliceBounds(onnx_node& record);

enum class slice_axis { height, width, other };

// The plane axis a Slice axis (already made non-negative) cuts, counted from
// the last dimension so that a tensor of three dimensions, read as channels,
// height and width, is cut where onnx cuts it. An unknown rank (0) reads as
// four dimensions.
slice_axis SlicePlaneAxis(std::int64_t axis, std::int64_t rank);
