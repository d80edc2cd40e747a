#pragma once

#include <cstdint>

#include "kova/cluster_link.h"

namespace kova {

// How many floats of each pixel a gathered copy keeps: all that are stored
// (the padding float of an odd channel count included), or only the real
// channels, which leaves the tensor's values in plain row, column, channel
// order.
enum class PixelFloats { stored, real };

// Copies function `number`'s rows compactly to `destination`, cluster 0's
// first in multi-unit mode, and returns the end of what it wrote.
float* GatherRows(const ClusterLink& link, std::uint32_t number, float* destination,
                  PixelFloats floats);

// The operand of a one-input function whole: a dense layer's channels are
// split between the clusters of a multi-unit model, and are gathered into
// the function's own output, where the function then works in place.
// Returns the header whose output holds the operand.
const ddr::FuncHeader& WholeOperand(const ClusterLink& link, const ddr::FuncHeader& header);

}  // namespace kova
