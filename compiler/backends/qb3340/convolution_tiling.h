#pragma once

// How a QB3340 convolution is cut into pieces that fit the board's internal
// memory: channel groups of the input, tiles of whole output rows, filters
// padded to a multiple of 8.

#include <kova/qb3340/config_block.h>

#include <cstdint>

namespace kova::qb3340 {

// Tries channel groups of group_size channels on the filled record and
// stores the tiling fields on success. Square and rectangular kernels share
// it: a square kernel is the case kernel_width = kernel_height.
bool TileConvolution(ConvolutionFields& conv, std::int32_t group_size);

// Halves the group size from the kernel's first choice until a tiling
// fits; false when none does.
bool SearchChannelGroups(ConvolutionFields& conv);

}  // namespace kova::qb3340
