#pragma once

#include "onnx_node.h"

// Negative Slice bounds count from the end of their axis; bounds stay within
// the axis. Applies to the axes the record cuts.
void NormaliseSliceBounds(onnx_node& record);
