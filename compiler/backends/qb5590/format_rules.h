#pragma once

// Small rules of the compiled-model format that several steps apply.

#include <cstdint>
#include <vector>

#include <kova/function_operands.h>
#include <kova/model_format.h>

namespace kova::qb5590 {

inline std::uint64_t RoundUpEven(std::uint64_t value) { return value + (value & 1); }

// Rows unit 0 computes of a tensor of `side_height` rows: all of them in a
// single-unit model, the ceiling of a quarter in a multi-unit one.
inline std::uint32_t UnitHeight(std::uint32_t side_height, bool multi_unit) {
  return multi_unit ? (side_height + 3) / 4 : side_height;
}

// The columns of each of the cluster's four vector cores.
inline void SplitWidth(ddr::FuncHeader* header) {
  const std::uint32_t width = header->side_width;
  for (std::uint32_t core = 0; core < 4; ++core) {
    header->width[core] = width == 1 ? 1 : width / 4 + (core < width % 4 ? 1 : 0);
  }
}

using ddr::OperandsOf;

// The kind name of a layer_type in node messages; "" for kinds without one.
const char* LayerTypeName(std::int32_t layer_type);

}  // namespace kova::qb5590
