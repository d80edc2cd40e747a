#pragma once

// The channel group size the compiler chooses for a QB3340 convolution: the
// kernel's first choice, halved until the tiling of
// kova/qb3340/convolution_tiling.h fits.

#include <kova/qb3340/config_block.h>

namespace kova::qb3340 {

// Fills the record's tiling fields; false when no group size fits.
bool SearchChannelGroups(ConvolutionFields& conv);

}  // namespace kova::qb3340
