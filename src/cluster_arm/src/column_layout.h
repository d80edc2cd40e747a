#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kova/convolution_tiling.h"

namespace kova {

// Turns up to WeightColumns::kLanes filters into columns: row i of the
// destination (kLanes floats, rows `row_step` floats apart) holds value i of
// each filter, filter c starting c * filter_step floats after `filters`, and
// zeros in place of the filters past `filters_count`. The filters may lie
// off a float's boundary, as a model can place them. Runs the best build
// this processor has.
void LayOutColumns(const float* filters, std::size_t filter_step, std::uint32_t filters_count,
                   std::uint32_t rows, float* columns, std::size_t row_step);

// One build of the layout for one instruction set; every build copies the
// same values.
struct ColumnLayout {
  const char* instruction_set;
  void (*lay_out)(const float* filters, std::size_t filter_step, std::uint32_t filters_count,
                  std::uint32_t rows, float* columns, std::size_t row_step);
};
// The builds this processor can run, the plainest first.
std::vector<ColumnLayout> RunnableColumnLayouts();

}  // namespace kova
