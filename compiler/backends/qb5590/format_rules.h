#pragma once

// Small rules of the compiled-model format that several steps apply.

#include <cstdint>
#include <vector>

#include <kova/function_operands.h>
#include <kova/model_format.h>
#include <kova/work_split.h>

namespace kova::qb5590 {

inline std::uint64_t RoundUpEven(std::uint64_t value) { return value + (value & 1); }

// The columns of each of the cluster's four vector cores.
inline void SplitWidth(ddr::FuncHeader* header) {
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    header->width[core] = CoreColumns(header->side_width, core);
  }
}

using ddr::OperandsOf;

}  // namespace kova::qb5590
