// Scale: per channel a · m + k, the multipliers first in the weights, the
// adders scale_words floats after them.

#include <bit>

#include "element_wise.h"
#include "record_copy.h"
#include "scale.h"

namespace kova::emulator {

bool C_Scale::Init(std::span<const std::uint32_t> record, std::span<const float> weights) {
  header_copy = CopyRecord<qb3340::S_ScaleHeader>(record);
  weights_ = weights;
  const auto channels = static_cast<std::uint64_t>(std::max(header_copy.n_in_channels, 0));
  // For example, 3 channels with a bias and scale_words 4 need 4 + 3 = 7 floats: multipliers at 0
  // to 2 and adders at 4 to 6.
  const std::uint64_t needed =
      header_copy.has_bias != 0
          ? static_cast<std::uint64_t>(std::max(header_copy.scale_words, 0)) + channels
          : channels;
  // The weights must hold a multiplier (and an adder) per channel.
  if (needed > weights.size() || header_copy.scale_words < 0) {
    SetReason(9);
    return false;
  }
  return SetUpTiles(header_copy.width, header_copy.height, header_copy.n_in_channels, 1);
}

// Stores channel c's multiplier and adder (0 without a bias) as raw bits in sync words 8 and 9,
// where SyncEMU reads them back.
void C_Scale::SetChannelWords(int c) {
  const float adder = header_copy.has_bias != 0 ? weights_[header_copy.scale_words + c] : 0.0f;
  sync()[kSyncWord8] = std::bit_cast<std::uint32_t>(weights_[c]);
  sync()[kSyncWord9] = std::bit_cast<std::uint32_t>(adder);
}

void C_Scale::SyncEMU() {
  const std::uint32_t buffer = sync()[kSyncBuffer];
  const float* a = operand_slice(0, buffer);
  float* result = result_slice(buffer);
  const float m = std::bit_cast<float>(sync()[kSyncWord8]);
  const float k = std::bit_cast<float>(sync()[kSyncWord9]);
  const std::uint32_t n = TileValues();
  // Each value is multiplied and then added in single precision.
  for (std::uint32_t i = 0; i < n; ++i) result[i] = m * a[i] + k;
}

DumpShape C_Scale::Dump() const {
  const auto& h = header_copy;
  return {"_scale", h.width, h.height, h.n_in_channels, h.width, h.height, h.n_in_channels};
}

}  // namespace kova::emulator
