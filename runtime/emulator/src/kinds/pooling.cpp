/*
 * Per channel, Operate cuts the output into tiles of tile_out_rows_ rows. Stage copies the input
 * rows a tile's windows read into a staging slice, padded with pad_value_ where the variant pads.
 * SyncEMU reduces each window through the subclass's Reduce and FinishRow, and the result slice
 * goes to the output plane. SetUpTiles must run first, since it fixes the variant, tile sizes and
 * strides all three use.
 */
#include "pooling.h"

#include <algorithm>
#include <cstring>

#include "../plane_layout.h"

namespace kova::emulator {

using qb3340::WindowPadding;

bool PoolingFunc::SetUpTiles(const Geometry& geometry, const qb3340::PoolingVariant* variant,
                             int pad, float pad_value) {
  geometry_ = geometry;
  pad_value_ = pad_value;
  pad_ = pad;
  const auto& g = geometry;
  // Reason 9 covers several cases: no variant, no channels, an even_out_width that is not
  // out_width rounded up to even (5 needs 6), or a source with fewer channels than the record
  // reads.
  if (variant == nullptr || g.channels <= 0 ||
      g.even_out_width != static_cast<int>(Even(std::max(g.out_width, 0))) ||
      SourceChannels(0) < g.channels) {
    SetReason(9);
    return false;
  }
  variant_ = *variant;
  const qb3340::PoolingPlan plan =
      qb3340::PlanPooling(variant_, pad, g.width, g.height, g.out_width, g.out_height);
  // A plan of zero output rows per tile means no tile fits.
  if (plan.tile_out_rows == 0) {
    SetReason(9);
    return false;
  }
  tile_row_length_ = plan.row_length;
  tile_out_rows_ = static_cast<int>(plan.tile_out_rows);
  in_row_ = Even(static_cast<std::uint64_t>(g.width));
  in_plane_ = ChannelStride(g.width, g.height);
  out_plane_ = ChannelStride(g.out_width, g.out_height);
  if (!PlaceOutput(qb3340::OutputOf(static_cast<std::int32_t>(type),
                                    {g.out_width, g.out_height, g.channels}))) {
    SetReason(2);
    return false;
  }
  return true;
}

void PoolingFunc::Stage(const float* plane, int first_out_row, int out_rows, float* slice) const {
  const int top = variant_.padding == WindowPadding::kAllSides ? pad_ : 0;
  const int left = top;
  // For example, with stride_h 2, a pad of 1 on all sides and a tile starting at output row 3, the
  // first window starts at input row 3 · 2 − 1 = 5.
  const int first_in_row = first_out_row * variant_.stride_h - top;
  // These are the input rows the tile's windows span: 4 output rows with stride 2 and kernel 3
  // need 3 · 2 + 3 = 9 rows.
  const int rows = (out_rows - 1) * variant_.stride_h + variant_.kernel_h;
  const int width = geometry_.width;
  for (int r = 0; r < rows; ++r) {
    float* target = slice + r * tile_row_length_;
    const int y = first_in_row + r;
    if (variant_.padding == WindowPadding::kNone) {
      // Rows come straight from the plane; windows never reach past its
      // width (a vector's channel is its one value).
      std::memcpy(target, plane + y * in_row_, std::min(in_row_, in_plane_) * 4);
      continue;
    }
    // Each padded row starts as all pad value, so rows outside the plane and the columns beside
    // the copied width stay padding.
    std::fill_n(target, tile_row_length_, pad_value_);
    if (y >= 0 && y < geometry_.height) std::memcpy(target + left, plane + y * in_row_, width * 4);
  }
}

void PoolingFunc::SyncEMU(const float* slice, float* result, int first_out_row,
                          int out_rows) const {
  const auto& g = geometry_;
  for (int y = 0; y < out_rows; ++y) {
    float* row = result + y * g.even_out_width;
    for (int x = 0; x < g.out_width; ++x) {
      // The window of output (x, y) starts y · stride_h rows and x · stride_w columns into the
      // slice.
      row[x] = Reduce(slice + y * variant_.stride_h * tile_row_length_ + x * variant_.stride_w,
                      tile_row_length_);
    }
    // The padding column of an odd width holds no data.
    for (int x = g.out_width; x < g.even_out_width; ++x) row[x] = 0.0f;
    FinishRow(row, first_out_row + y);
  }
}

bool PoolingFunc::Operate() {
  const auto& g = geometry_;
  for (int c = 0; c < g.channels; ++c) {
    const float* plane = ChannelPlane(0, c, in_plane_);
    float* target = out + c * out_plane_;
    int buffer = 0;
    for (int first = 0; first < g.out_height; first += tile_out_rows_) {
      const int rows = std::min(tile_out_rows_, g.out_height - first);
      float* slice = context.engine->staging_slice(buffer);
      float* result = context.engine->result_slice(buffer);
      Stage(plane, first, rows, slice);
      SyncEMU(slice, result, first, rows);
      // A vector result takes the channel's one value.
      const std::uint64_t floats =
          OutputIsVector() ? 1 : static_cast<std::uint64_t>(rows) * g.even_out_width;
      std::memcpy(target + static_cast<std::uint64_t>(first) * g.even_out_width, result,
                  floats * 4);
      // Successive tiles alternate between slice pairs 0 and 1.
      buffer = 1 - buffer;
    }
  }
  return true;
}

}  // namespace kova::emulator
