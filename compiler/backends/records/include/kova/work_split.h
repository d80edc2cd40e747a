#pragma once

// How the work on a tensor is divided: its rows between the units of a
// multi-unit model, its columns between a cluster's vector cores. The
// compiler writes the division into the headers, the model check holds
// the headers to it, and the host hands each cluster its rows of the inputs
// by it.

#include <cstdint>

#include "kova/memory_map.h"

namespace kova {

// Rows of a tensor of `side_height` rows that `unit` computes: all of them
// in a single-unit model and in a tensor of one row, which every unit holds
// whole; otherwise a quarter rounded up each, units 3, 2 and 1 giving one
// back each while the sum is too large.
constexpr std::uint32_t UnitRows(std::uint32_t side_height, std::uint32_t unit,
                                 bool is_multi_unit) {
  if (!is_multi_unit || side_height <= 1) return side_height;
  const std::uint32_t rows = side_height / CLUSTERS + (side_height % CLUSTERS != 0 ? 1 : 0);
  const std::uint32_t given_back = CLUSTERS * rows - side_height;
  return unit >= CLUSTERS - given_back ? rows - 1 : rows;
}

// The first row of a tensor of `side_height` rows that `unit` receives:
// the rows of the units before it, or row 0 for a tensor of one row.
constexpr std::uint32_t UnitFirstRow(std::uint32_t side_height, std::uint32_t unit,
                                     bool is_multi_unit) {
  if (!is_multi_unit || side_height <= 1) return 0;
  std::uint32_t first = 0;
  for (std::uint32_t before = 0; before < unit; ++before)
    first += UnitRows(side_height, before, true);
  return first;
}

// Columns of a row of `side_width` pixels that vector core `core` computes:
// a quarter each, the first cores taking one more of the remainder; every
// core computes a row of one pixel.
constexpr std::uint32_t CoreColumns(std::uint32_t side_width, std::uint32_t core) {
  if (side_width == 1) return 1;
  return side_width / VXU_IN_CLUSTER + (core < side_width % VXU_IN_CLUSTER ? 1 : 0);
}

}  // namespace kova
