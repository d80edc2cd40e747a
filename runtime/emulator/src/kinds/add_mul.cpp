/*
 * Element-wise Add and Mul. Init copies the record and refuses an activation this kind cannot
 * apply (reason 9). It then sets up tiles for two operands. SetChannelWords stores the activation
 * kind and slope in sync words 8 and 9. SyncEMU combines the two operand slices value by value
 * into the result slice and applies that activation.
 */
#include "add_mul.h"

#include <bit>

#include "../plane_layout.h"
#include "activation.h"
#include "kova/qb3340/engine_rules.h"
#include "record_copy.h"

namespace kova::emulator {

bool C_TwoOperandFunc::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_AddHeader>(record);
  // A refused activation is reported with reason 9.
  if (!qb3340::AppliesActivation(static_cast<std::int32_t>(type), header_copy.use_relu)) {
    SetReason(9);
    return false;
  }
  return SetUpTiles(header_copy.width, header_copy.height, header_copy.n_in_channels, 2);
}

void C_TwoOperandFunc::SetChannelWords(int) {
  sync()[kSyncWord8] = static_cast<std::uint32_t>(header_copy.use_relu);
  sync()[kSyncWord9] = std::bit_cast<std::uint32_t>(header_copy.relu_value);
}

void C_TwoOperandFunc::SyncEMU() {
  // The sync buffer word picks which pair of operand slices and which result slice this step uses.
  const std::uint32_t buffer = sync()[kSyncBuffer];
  const float* a = operand_slice(0, buffer);
  const float* b = operand_slice(1, buffer);
  float* result = result_slice(buffer);
  const std::uint32_t n = TileValues();
  for (std::uint32_t i = 0; i < n; ++i) result[i] = Combine(a[i], b[i]);
  // The activation covers Round64(n) values rather than n, with the slope read back from word 9 as
  // raw float bits.
  ApplyActivation(result, Round64(n), sync()[kSyncWord8], std::bit_cast<float>(sync()[kSyncWord9]));
}

DumpShape C_Add::Dump() const {
  const auto& h = header_copy;
  return {"_add", h.width, h.height, h.n_in_channels, h.width, h.height, h.n_in_channels};
}

}  // namespace kova::emulator
