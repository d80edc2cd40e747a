/*
 * Sigmoid and Abs on the element-wise tiles: both read the sigmoid record layout, and SyncEMU runs
 * the kind's Apply over each value of the tile in the buffer the sync words select.
 */
#include "one_plane.h"

#include <bit>
#include <cmath>

#include "record_copy.h"

namespace kova::emulator {

bool C_OnePlaneFunc::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_SigmoidHeader>(record);
  return SetUpTiles(header_copy.width, header_copy.height, header_copy.n_in_channels, 1);
}

void C_OnePlaneFunc::SyncEMU() {
  const std::uint32_t buffer = sync()[kSyncBuffer];
  const float* a = operand_slice(0, buffer);
  float* result = result_slice(buffer);
  const std::uint32_t n = TileValues();
  for (std::uint32_t i = 0; i < n; ++i) result[i] = Apply(a[i]);
}

// Negated in single precision; the exponential, sum and quotient in double.
float C_SigmoidBlock::Apply(float a) const {
  const float negated = -a;
  // For example, a = 0 gives 1 / (1 + 1) = 0.5.
  return static_cast<float>(1.0 / (std::exp(static_cast<double>(negated)) + 1.0));
}

float C_Abs::Apply(float a) const {
  // Clearing bit 31 maps -0.0f to 0.0f and -inf to inf.
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) & 0x7fffffffu);
}

}  // namespace kova::emulator
