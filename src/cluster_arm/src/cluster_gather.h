#pragma once

#include <cstdint>

#include "cluster_link.h"

namespace kova {

// How many floats of each pixel a gathered copy keeps: all that are stored
// (the padding float of an odd channel count included), or only the real
// channels, which leaves the tensor's values in plain row, column, channel
// order.
enum class PixelFloats { stored, real };

// Copies function `number`'s rows compactly to `destination`, cluster 0's
// first in multi-unit mode, and returns the end of what it wrote.
float* GatherRows(const ClusterLink& link, std::uint32_t number, float* destination, PixelFloats floats);

// Multi-unit global average pooling: the sum of the four clusters' partial
// averages of function `number`, added by vector core 0.
void GatherSums(const ClusterLink& link, std::uint32_t number, float* destination);

// A multi-unit operand made whole on `destination`: the sums of a global
// average pooling, else the rows of every cluster.
void GatherOperand(const ClusterLink& link, std::uint32_t number, float* destination, PixelFloats floats);

}  // namespace kova
