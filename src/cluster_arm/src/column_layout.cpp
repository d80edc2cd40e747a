/*
 * Lays filters out as weight columns, row i holding value i of up to eight filters. Full runs of
 * eight rows are read as an 8 x 8 block and turned over; leftover rows are copied float by float.
 * The same code is built plainly and for AVX2, and LayOutColumns picks the last runnable build
 * once.
 */
#include "column_layout.h"

#include <cstring>
#include <vector>

#include "kova/avx2_build.h"
#include "kova/runnable_builds.h"

namespace kova {

namespace {

static_assert(WeightColumns::kLanes == 8, "the block turn below works on eight by eight floats");

using Row = float __attribute__((vector_size(8 * sizeof(float))));

// Turns an 8 x 8 block over (block[i][c] becomes block[c][i]) in three
// rounds of pairwise shuffles, each one instruction where the vector unit
// is eight floats wide: pairs of rows interleaved, then pairs of pairs,
// then the halves exchanged.
[[gnu::always_inline]] inline void TurnOver(Row (&block)[8]) {
  Row pairs[8];
  for (int i = 0; i < 8; i += 2) {
    // Round one interleaves rows i and i + 1 within each four-float half: pairs[i] is b_i0 b_i+1,0
    // b_i1 b_i+1,1, then the same for elements 4 and 5.
    pairs[i] = __builtin_shufflevector(block[i], block[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    pairs[i + 1] = __builtin_shufflevector(block[i], block[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  Row quads[8];
  for (int i = 0; i < 8; i += 4) {
    // Round two joins two-float pairs of rows two apart, so quads[0] holds column 0 of rows 0–3 in
    // its low half and column 4 in its high half.
    quads[i] = __builtin_shufflevector(pairs[i], pairs[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    quads[i + 1] = __builtin_shufflevector(pairs[i], pairs[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    quads[i + 2] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    quads[i + 3] = __builtin_shufflevector(pairs[i + 1], pairs[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    // Round three joins the halves of quads[i] and quads[i + 4]: block[0] becomes column 0 of all
    // eight rows, block[4] column 4.
    block[i] = __builtin_shufflevector(quads[i], quads[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    block[i + 4] = __builtin_shufflevector(quads[i], quads[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

[[gnu::always_inline]] inline void LayOut(const float* filters, std::size_t filter_step,
                                          std::uint32_t filters_count, std::uint32_t rows,
                                          float* columns, std::size_t row_step) {
  constexpr std::uint32_t kLanes = WeightColumns::kLanes;
  std::uint32_t i = 0;
  for (; i + kLanes <= rows; i += kLanes) {
    Row block[kLanes];
#pragma GCC unroll 8
    for (std::uint32_t c = 0; c < kLanes; ++c) {
      // Lanes past filters_count stay zero; memcpy allows filters that are off a float's boundary.
      block[c] = Row{};
      if (c < filters_count) std::memcpy(&block[c], filters + c * filter_step + i, sizeof(Row));
    }
    TurnOver(block);
#pragma GCC unroll 8
    // After the turn, block[r] holds value i + r of every filter, stored as destination row i + r.
    for (std::uint32_t r = 0; r < kLanes; ++r)
      std::memcpy(columns + (i + r) * row_step, &block[r], sizeof(Row));
  }
  // Fewer than eight rows left: rows = 13 copies rows 8 to 12 one at a time.
  for (; i < rows; ++i) {
    float* column = columns + i * row_step;
    std::uint32_t c = 0;
    for (; c < filters_count; ++c)
      std::memcpy(&column[c], filters + c * filter_step + i, sizeof(float));
    for (; c < kLanes; ++c) column[c] = 0.0f;
  }
}

void LayOutBaseline(const float* filters, std::size_t filter_step, std::uint32_t filters_count,
                    std::uint32_t rows, float* columns, std::size_t row_step) {
  LayOut(filters, filter_step, filters_count, rows, columns, row_step);
}

KOVA_AVX2_BUILD void LayOutAvx2(const float* filters, std::size_t filter_step,
                                std::uint32_t filters_count, std::uint32_t rows, float* columns,
                                std::size_t row_step) {
  LayOut(filters, filter_step, filters_count, rows, columns, row_step);
}

}  // namespace

std::vector<ColumnLayout> RunnableColumnLayouts() {
  return RunnableBuilds(ColumnLayout{"baseline", LayOutBaseline}, ColumnLayout{"avx2", LayOutAvx2});
}

void LayOutColumns(const float* filters, std::size_t filter_step, std::uint32_t filters_count,
                   std::uint32_t rows, float* columns, std::size_t row_step) {
  // Chosen on the first call only; back() is the widest build, as the list runs plainest first.
  static const ColumnLayout best = RunnableColumnLayouts().back();
  best.lay_out(filters, filter_step, filters_count, rows, columns, row_step);
}

}  // namespace kova
