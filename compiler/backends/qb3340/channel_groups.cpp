/*
 * Chooses a convolution's channel group size: a first size from the kernel size, then halved until
 * TileConvolution accepts the tiling, so kernel 3 tries 8, 4, 2 and 1, then gives up.
 */
#include "qb3340/channel_groups.h"

#include "kova/qb3340/convolution_tiling.h"

namespace kova::qb3340 {
namespace {

std::int32_t FirstGroupSize(const ConvolutionFields& conv) {
  if (conv.kernel_size == 0) return 8;
  switch (conv.kernel_size) {
    case 1: return conv.n_in_channels < 512 ? 16 : 32;
    case 3: return 8;
    case 5: return 4;
    default: return 1;
  }
}

}  // namespace

bool SearchChannelGroups(ConvolutionFields& conv) {
  conv.group_channels = 0;
  for (std::int32_t group_size = FirstGroupSize(conv); group_size > 0; group_size /= 2) {
    if (TileConvolution(conv, group_size)) return true;
  }
  return false;
}

}  // namespace kova::qb3340
